#include "UScreen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QPoint CentredCorner(const QRect &area, const QSize &frame)
{
    return { area.x() + (area.width() - frame.width()) / 2,
             area.y() + (area.height() - frame.height()) / 2 };
}

QRect CentringArea(const QWidget *window)
{
    const QScreen *screen = window ? window->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void CentreOnScreen(QWidget *window)
{
    const QRect area = CentringArea(window);
    if (area.isEmpty())
        return;
    const QRect frame = window->frameGeometry();
    // move() places the frame's corner, so the frame's size is what is centred.
    window->move(CentredCorner(area, frame.size()));
}
