#include "XWindows.h"

#include <X11/Xatom.h>

namespace {

// The window's parent, or None when the window is gone.
Window ParentWindow(Display *display, Window window)
{
    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return None;
    if (children)
        XFree(children);
    return parent;
}

std::vector<std::string> WindowTypes(Display *display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::vector<std::string> names;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), 0,
                           32, False, XA_ATOM, &type, &format, &count, &after, &data)
            == Success
        && data && format == 32) {
        const Atom *atoms = reinterpret_cast<const Atom *>(data);
        for (unsigned long i = 0; i < count; ++i) {
            if (char *name = XGetAtomName(display, atoms[i])) {
                names.emplace_back(name);
                XFree(name);
            }
        }
    }
    if (data)
        XFree(data);
    return names;
}

bool HasProperty(Display *display, Window window, const char *name)
{
    int count = 0;
    Atom *atoms = XListProperties(display, window, &count);
    const Atom wanted = XInternAtom(display, name, False);
    bool found = false;
    for (int i = 0; i < count; ++i)
        found = found || atoms[i] == wanted;
    if (atoms)
        XFree(atoms);
    return found;
}

// The program's window at or under top: the first one, breadth first, that names its kind.
Window ClientOf(Display *display, Window top)
{
    std::vector<Window> level { top };
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
        std::vector<Window> next;
        for (Window w : level) {
            if (HasProperty(display, w, "_NET_WM_WINDOW_TYPE"))
                return w;
            for (Window child : ChildWindows(display, w))
                next.push_back(child);
        }
        level = std::move(next);
    }
    return 0;
}

} // namespace

std::vector<Window> ChildWindows(Display *display, Window window)
{
    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children)
        result.assign(children, children + count);
    if (children)
        XFree(children);
    return result;
}

Window TopAncestor(Display *display, Window window)
{
    const Window root = DefaultRootWindow(display);
    for (;;) {
        const Window parent = ParentWindow(display, window);
        if (parent == None)
            return None;
        if (parent == root)
            return window;
        window = parent;
    }
}

bool ClientWindow::HasType(const char *name) const
{
    for (const std::string &t : types)
        if (t == name)
            return true;
    return false;
}

std::vector<ClientWindow> ClientWindows(Display *display)
{
    std::vector<ClientWindow> result;
    for (Window top : ChildWindows(display, DefaultRootWindow(display))) {
        const Window client = ClientOf(display, top);
        if (!client)
            continue;
        XWindowAttributes attributes;
        const bool viewable = XGetWindowAttributes(display, client, &attributes)
            && attributes.map_state == IsViewable;
        result.push_back(
            { client, top, viewable, WindowTitle(display, client), WindowTypes(display, client) });
    }
    return result;
}

void CloseWindow(Display *display, Window window)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

bool FocusWithin(Display *display, Window window)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const Window root = DefaultRootWindow(display);
    // PointerRoot (1) and None (0) are no window.
    while (focus > 1 && focus != root) {
        if (focus == window)
            return true;
        focus = ParentWindow(display, focus);
    }
    return false;
}

std::string WindowTitle(Display *display, Window window)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024,
                           False, AnyPropertyType, &type, &format, &count, &after, &data)
            == Success
        && data && format == 8)
        title.assign(reinterpret_cast<const char *>(data), count);
    if (data)
        XFree(data);
    return title;
}
