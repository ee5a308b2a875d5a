#pragma once

#include <QSize>
#include <QString>

// The few calls the main window makes on other programs' windows (the player's), done through
// our own X connection to $DISPLAY, whatever platform Qt itself runs on. Without a display the
// search finds nothing and the other calls do nothing; a window that went away in the meantime
// is not an error.

// An X window id; 0 is no window.
using TWindowHandle = unsigned long;

// A top-level window of any program, shown on the screen, whose title is exactly title. The
// windows are those the window manager lists in _NET_CLIENT_LIST when it keeps that list, else
// the root's children, with the program's own window taken from inside a window manager's
// frame (the one that carries WM_STATE). The title is _NET_WM_NAME (UTF-8), or WM_NAME when the
// window has no _NET_WM_NAME. A window counts once shown: managed by the window manager, or
// mapped when none manages it. When several match, the newest in the window manager's list (the
// topmost without that list) is taken. 0 when there is none.
TWindowHandle FindWindowByTitle(const QString &title);

// Puts the window's top-left corner (the outer corner of its frame under a window manager that
// frames it) at x, y of the root window, without resizing, raising or focusing it. Negative
// coordinates are passed as they are. Under a window manager this may wait up to a quarter of a
// second for it to carry the move out, to check where the frame landed.
void MoveWindowTo(TWindowHandle window, int x, int y);

// Gives the window the title, in both _NET_WM_NAME (UTF-8) and WM_NAME.
void SetWindowTitle(TWindowHandle window, const QString &title);

// The size of the X display's default screen in pixels, or an empty size without a display.
QSize PrimaryScreenSize();
