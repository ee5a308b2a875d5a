#pragma once

#include <QRect>

class QWidget;

// Where a window of size frame sits when centred on area (its top-left corner).
QPoint CentredCorner(const QRect &area, const QSize &frame);

// The area windows are centred on: the available part (without panels) of the window's screen,
// or of the primary screen when the window has none yet. Empty without a screen.
QRect CentringArea(const QWidget *window);

// Moves the window so that its frame (its outer size as the window system reports it, its own
// size while it has no frame yet) is centred on CentringArea.
void CentreOnScreen(QWidget *window);
