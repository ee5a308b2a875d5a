#pragma once

// Reads of the X window tree through a test's own connection: whatever the window manager's
// frames, what programs show and where the focus is. Windows may go away while they are read;
// the caller's connection should ignore X errors (XSession's does).

#include <string>
#include <vector>

#include <X11/Xlib.h>

// The window's children, bottom to top of the stacking order; empty when it has none or is gone.
std::vector<Window> ChildWindows(Display *display, Window window);

// The window's title as the program set it (_NET_WM_NAME); empty when it has none or is gone.
std::string WindowTitle(Display *display, Window window);

// The window's ancestor that is a child of the root: its window manager's frame, or itself when
// not reparented. None when the window is gone.
Window TopAncestor(Display *display, Window window);

// A top-level window of a program as the X server has it.
struct ClientWindow
{
    Window client; // the program's window: the first one, breadth first, that names its kind
    Window top; // its frame, or itself when unframed: a child of the root
    bool viewable; // the program's window is mapped and all its ancestors too
    std::string title; // _NET_WM_NAME
    std::vector<std::string> types; // _NET_WM_WINDOW_TYPE, by name
    bool HasType(const char *name) const;
};

// The top-level windows of every program, bottom to top of the stacking order. A child of the
// root with no window naming its kind (_NET_WM_WINDOW_TYPE) within a few levels is left out.
std::vector<ClientWindow> ClientWindows(Display *display);

// Asks the window to close (WM_DELETE_WINDOW), as a window manager's close button does.
void CloseWindow(Display *display, Window window);

// True when the input focus is on window or on one of its descendants.
bool FocusWithin(Display *display, Window window);
