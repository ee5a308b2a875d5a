#include "UWindowServices.h"

#include <QByteArray>

// Xlib last: its macros (None, Bool, Status) clash with names in Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include <poll.h>

namespace {

enum AtomIndex {
    NetClientList,
    NetSupportingWmCheck,
    NetSupported,
    NetMoveResizeWindow,
    NetWmName,
    Utf8String,
    WmState,
    AtomCount
};
const char *const kAtomNames[AtomCount] = {
    "_NET_CLIENT_LIST", "_NET_SUPPORTING_WM_CHECK",
    "_NET_SUPPORTED",   "_NET_MOVERESIZE_WINDOW",
    "_NET_WM_NAME",     "UTF8_STRING",
    "WM_STATE",
};

// Longest property value read, in 32-bit units: far beyond any title or window list.
constexpr long kMaxPropertyLength = 1 << 20;

// _NET_MOVERESIZE_WINDOW: x and y given, size left alone, asked for by a pager-like tool so that
// the window manager treats it as the user's own move.
constexpr long kMoveFlags = (1L << 8) | (1L << 9);
constexpr long kSourcePager = 2L << 12;

// Our own connection, kept between calls: the main window searches every 25 ms while it waits
// for the player. Opened again when $DISPLAY names another server or the server went away.
struct Connection
{
    Display *display = nullptr;
    QByteArray name;
    bool lost = false;
    Atom atoms[AtomCount] = {};
};

Connection g_connection;

int IgnoreError(Display *, XErrorEvent *)
{
    return 0;
}
int IgnoreIOError(Display *)
{
    return 0;
}
// Xlib ends the program when the connection breaks, unless this returns; the connection is
// then dead and replaced at the next call.
void MarkLost(Display *, void *)
{
    g_connection.lost = true;
}

// While it lives, errors caused by our requests (BadWindow from a window that has just gone)
// are dropped instead of ending the program. The handlers are process-wide, so the previous ones
// (Qt's) come back once the server has answered every request we sent.
class ErrorTrap
{
public:
    explicit ErrorTrap(Display *display)
        : m_display(display)
        , m_errorHandler(XSetErrorHandler(IgnoreError))
        , m_ioErrorHandler(XSetIOErrorHandler(IgnoreIOError))
    { }
    ~ErrorTrap()
    {
        if (m_display && !g_connection.lost)
            XSync(m_display, False);
        XSetErrorHandler(m_errorHandler);
        XSetIOErrorHandler(m_ioErrorHandler);
    }
    ErrorTrap(const ErrorTrap &) = delete;
    ErrorTrap &operator=(const ErrorTrap &) = delete;

private:
    Display *m_display;
    XErrorHandler m_errorHandler;
    XIOErrorHandler m_ioErrorHandler;
};

Display *OpenDisplay()
{
    const QByteArray name = qgetenv("DISPLAY");
    if (g_connection.display && (g_connection.lost || name != g_connection.name)) {
        ErrorTrap trap(nullptr);
        XCloseDisplay(g_connection.display);
        g_connection = Connection();
    }
    if (!g_connection.display && !name.isEmpty()) {
        Display *display = XOpenDisplay(name.constData());
        if (!display)
            return nullptr;
        XSetIOErrorExitHandler(display, MarkLost, nullptr);
        g_connection.display = display;
        g_connection.name = name;
        ErrorTrap trap(display);
        XInternAtoms(display, const_cast<char **>(kAtomNames), AtomCount, False,
                     g_connection.atoms);
    }
    return g_connection.display;
}

Atom AtomOf(AtomIndex index)
{
    return g_connection.atoms[index];
}

// A property's whole value when the window has it in the given type (any type for
// AnyPropertyType) and format.
struct Property
{
    Atom type = None;
    QByteArray bytes; // format 8
    std::vector<unsigned long> items; // format 32 (Xlib hands them over as longs)
};

std::optional<Property> ReadProperty(Display *display, Window window, Atom name, Atom type,
                                     int format)
{
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, name, 0, kMaxPropertyLength, False, type, &actualType,
                           &actualFormat, &count, &after, &data)
        != Success)
        return std::nullopt;
    std::optional<Property> property;
    if (actualType != None && actualFormat == format
        && (type == AnyPropertyType || actualType == type)) {
        property.emplace();
        property->type = actualType;
        if (format == 8)
            property->bytes = QByteArray(reinterpret_cast<const char *>(data), int(count));
        else if (format == 32) {
            const auto *longs = reinterpret_cast<const unsigned long *>(data);
            property->items.assign(longs, longs + count);
        }
    }
    if (data)
        XFree(data);
    return property;
}

std::optional<unsigned long> FirstItem(Display *display, Window window, Atom name, Atom type)
{
    const auto property = ReadProperty(display, window, name, type, 32);
    if (!property || property->items.empty())
        return std::nullopt;
    return property->items.front();
}

// The window of a running EWMH window manager, or None. A window manager that died may leave
// its property on the root behind: the window it names must carry the same property.
Window WindowManagerCheck(Display *display)
{
    const Window root = DefaultRootWindow(display);
    const auto check = FirstItem(display, root, AtomOf(NetSupportingWmCheck), XA_WINDOW);
    if (!check || *check == None)
        return None;
    const auto self = FirstItem(display, *check, AtomOf(NetSupportingWmCheck), XA_WINDOW);
    return self && *self == *check ? *check : None;
}

bool WindowManagerSupports(Display *display, Atom feature)
{
    if (WindowManagerCheck(display) == None)
        return false;
    const auto supported
        = ReadProperty(display, DefaultRootWindow(display), AtomOf(NetSupported), XA_ATOM, 32);
    return supported
        && std::find(supported->items.begin(), supported->items.end(), feature)
        != supported->items.end();
}

// The ICCCM state a window manager gives the windows it manages (withdrawn, normal, iconic).
std::optional<unsigned long> WindowState(Display *display, Window window)
{
    return FirstItem(display, window, AtomOf(WmState), AtomOf(WmState));
}

std::vector<Window> Children(Display *display, Window window)
{
    Window root = None;
    Window parent = None;
    Window *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> result;
    if (XQueryTree(display, window, &root, &parent, &children, &count) && children)
        result.assign(children, children + count);
    if (children)
        XFree(children);
    return result;
}

// The program's window inside a window manager's frame: the first window below top that has
// WM_STATE, or top itself when none has (no window manager, or a window it does not manage).
Window ClientWindow(Display *display, Window top)
{
    std::vector<Window> level { top };
    while (!level.empty()) {
        std::vector<Window> next;
        for (Window window : level) {
            if (WindowState(display, window))
                return window;
            const auto children = Children(display, window);
            next.insert(next.end(), children.begin(), children.end());
        }
        level.swap(next);
    }
    return top;
}

// Newest first: _NET_CLIENT_LIST is in mapping order, the root's children in stacking order.
std::vector<Window> TopLevelWindows(Display *display)
{
    const Window root = DefaultRootWindow(display);
    std::vector<Window> windows;
    std::optional<Property> clients;
    if (WindowManagerCheck(display) != None)
        clients = ReadProperty(display, root, AtomOf(NetClientList), XA_WINDOW, 32);
    if (clients)
        windows.assign(clients->items.begin(), clients->items.end());
    else {
        for (Window top : Children(display, root))
            windows.push_back(ClientWindow(display, top));
    }
    std::reverse(windows.begin(), windows.end());
    return windows;
}

std::optional<QString> WindowTitle(Display *display, Window window)
{
    if (const auto name = ReadProperty(display, window, AtomOf(NetWmName), AtomOf(Utf8String), 8))
        return QString::fromUtf8(name->bytes);
    const auto name = ReadProperty(display, window, XA_WM_NAME, AnyPropertyType, 8);
    if (!name)
        return std::nullopt;
    if (name->type == XA_STRING)
        return QString::fromLatin1(name->bytes);
    if (name->type == AtomOf(Utf8String))
        return QString::fromUtf8(name->bytes);
    // COMPOUND_TEXT and the like: Xlib knows how to turn them into UTF-8.
    XTextProperty text;
    text.value = reinterpret_cast<unsigned char *>(const_cast<char *>(name->bytes.constData()));
    text.encoding = name->type;
    text.format = 8;
    text.nitems = static_cast<unsigned long>(name->bytes.size());
    char **list = nullptr;
    int count = 0;
    QString title;
    if (Xutf8TextPropertyToTextList(display, &text, &list, &count) >= Success && list) {
        for (int i = 0; i < count; ++i)
            title += QString::fromUtf8(list[i]);
        XFreeStringList(list);
        return title;
    }
    return QString::fromLatin1(name->bytes);
}

// Shown: managed by the window manager (which has placed it by then), or mapped where no window
// manager takes charge of it. Moving a window before that would let the placement undo the move.
bool IsShown(Display *display, Window window)
{
    if (const auto state = WindowState(display, window))
        return *state != WithdrawnState;
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state != IsUnmapped;
}

// The window's ancestor that is a child of the root: its frame, or itself when not reparented.
std::optional<Window> TopAncestor(Display *display, Window window)
{
    for (;;) {
        Window root = None;
        Window parent = None;
        Window *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return std::nullopt;
        if (children)
            XFree(children);
        if (parent == root || parent == None)
            return window;
        window = parent;
    }
}

struct Geometry
{
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0;
};

std::optional<Geometry> GeometryOf(Display *display, Window window)
{
    Window root = None;
    Geometry g;
    unsigned int depth = 0;
    if (!XGetGeometry(display, window, &root, &g.x, &g.y, &g.width, &g.height, &g.border, &depth))
        return std::nullopt;
    return g;
}

// Where a configure request must put the window for the window manager, which places the frame
// by the window's gravity as ICCCM says, to bring the frame's outer corner to x, y.
void RequestMove(Display *display, Window window, Window frame, int x, int y)
{
    const auto client = GeometryOf(display, window);
    const auto outer = GeometryOf(display, frame);
    int insideX = 0;
    int insideY = 0;
    Window child = None;
    if (!client || !outer
        || !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &insideX,
                                  &insideY, &child))
        return;
    const int border = int(client->border);
    // The frame's parts on the left and above the window, and its extra width and height.
    const int left = insideX - border - outer->x;
    const int top = insideY - border - outer->y;
    const int extraWidth = int(outer->width + 2 * outer->border) - int(client->width) - 2 * border;
    const int extraHeight
        = int(outer->height + 2 * outer->border) - int(client->height) - 2 * border;

    int gravity = NorthWestGravity;
    XSizeHints hints {};
    long supplied = 0;
    if (XGetWMNormalHints(display, window, &hints, &supplied) && (hints.flags & PWinGravity))
        gravity = hints.win_gravity;
    int dx = 0;
    int dy = 0;
    switch (gravity) {
    case NorthGravity:
    case CenterGravity:
    case SouthGravity:
        dx = extraWidth / 2;
        break;
    case NorthEastGravity:
    case EastGravity:
    case SouthEastGravity:
        dx = extraWidth;
        break;
    case StaticGravity:
        dx = left;
        break;
    default:
        break;
    }
    switch (gravity) {
    case WestGravity:
    case CenterGravity:
    case EastGravity:
        dy = extraHeight / 2;
        break;
    case SouthWestGravity:
    case SouthGravity:
    case SouthEastGravity:
        dy = extraHeight;
        break;
    case StaticGravity:
        dy = top;
        break;
    default:
        break;
    }
    XMoveWindow(display, window, x + dx, y + dy);
}

// Asks an EWMH window manager for the move, its frame's outer corner given explicitly.
void SendMoveResize(Display *display, Window window, int x, int y)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = AtomOf(NetMoveResizeWindow);
    event.xclient.format = 32;
    event.xclient.data.l[0] = NorthWestGravity | kMoveFlags | kSourcePager;
    event.xclient.data.l[1] = x;
    event.xclient.data.l[2] = y;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

// Where the frame went once the window manager answered a move (its ConfigureNotify), or
// nothing when it did not answer within a quarter of a second. The caller selected the frame's
// structure events.
std::optional<Geometry> WaitForFrameMove(Display *display, Window frame)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (!g_connection.lost) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == ConfigureNotify && event.xconfigure.window == frame)
                return GeometryOf(display, frame);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd connection { ConnectionNumber(display), POLLIN, 0 };
        poll(&connection, 1, int(left.count()));
    }
    return std::nullopt;
}

// A window that a window manager manages: the manager moves its frame, and managers read a
// configure request's gravity in their own ways (twm leaves its frame's border out). So the
// move is asked for, the frame's new place read back, and a frame that landed off the point is
// asked once more to go by the difference.
void MoveManagedWindow(Display *display, Window window, Window frame, int x, int y)
{
    const bool ewmh = WindowManagerSupports(display, AtomOf(NetMoveResizeWindow));
    const auto ask = [&](int toX, int toY) {
        if (ewmh)
            SendMoveResize(display, window, toX, toY);
        else
            RequestMove(display, window, frame, toX, toY);
    };
    const auto before = GeometryOf(display, frame);
    if (!before || (before->x == x && before->y == y))
        return;
    XSelectInput(display, frame, StructureNotifyMask);
    ask(x, y);
    const auto landed = WaitForFrameMove(display, frame);
    XSelectInput(display, frame, NoEventMask);
    // Our connection has no other use for events.
    XSync(display, True);
    if (landed && (landed->x != x || landed->y != y))
        ask(2 * x - landed->x, 2 * y - landed->y);
}

// Runs work on our connection, errors trapped; without a display, or on a connection that broke
// on the way, the result is fallback. A question about the server (retry) is asked again on a
// fresh connection when the server ended since the last call; a window handle from before
// names nothing on a new server, so work on a window is not retried.
enum class Retry { No, Yes };
template<typename T, typename Work> T WithDisplay(Retry retry, T fallback, Work work)
{
    for (int attempt = 0; attempt < (retry == Retry::Yes ? 2 : 1); ++attempt) {
        Display *display = OpenDisplay();
        if (!display)
            return fallback;
        T result;
        {
            ErrorTrap trap(display);
            result = work(display);
        }
        if (!g_connection.lost)
            return result;
    }
    return fallback;
}

} // namespace

TWindowHandle FindWindowByTitle(const QString &title)
{
    return WithDisplay(Retry::Yes, TWindowHandle(0), [&](Display *display) -> TWindowHandle {
        for (Window window : TopLevelWindows(display)) {
            if (WindowTitle(display, window) == title && IsShown(display, window))
                return window;
        }
        return 0;
    });
}

void MoveWindowTo(TWindowHandle window, int x, int y)
{
    if (window == 0)
        return;
    WithDisplay(Retry::No, 0, [&](Display *display) {
        const auto frame = TopAncestor(display, window);
        if (!frame)
            return 0;
        const auto state = WindowState(display, window);
        if (state && *state != WithdrawnState)
            MoveManagedWindow(display, window, *frame, x, y);
        else
            XMoveWindow(display, window, x, y);
        return 0;
    });
}

void SetWindowTitle(TWindowHandle window, const QString &title)
{
    if (window == 0)
        return;
    const QByteArray utf8 = title.toUtf8();
    // WM_NAME is Latin-1 text by tradition; a title outside Latin-1 goes in UTF-8, which every
    // current reader of WM_NAME accepts.
    const bool latin1
        = std::all_of(title.begin(), title.end(), [](QChar c) { return c.unicode() <= 0xff; });
    const QByteArray legacy = latin1 ? title.toLatin1() : utf8;
    WithDisplay(Retry::No, 0, [&](Display *display) {
        XChangeProperty(display, window, AtomOf(NetWmName), AtomOf(Utf8String), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(utf8.constData()),
                        int(utf8.size()));
        XChangeProperty(display, window, XA_WM_NAME, latin1 ? XA_STRING : AtomOf(Utf8String), 8,
                        PropModeReplace,
                        reinterpret_cast<const unsigned char *>(legacy.constData()),
                        int(legacy.size()));
        return 0;
    });
}

QSize PrimaryScreenSize()
{
    return WithDisplay(Retry::Yes, QSize(), [](Display *display) {
        // The root's size now, not the one recorded when the connection was opened.
        const auto root = GeometryOf(display, DefaultRootWindow(display));
        return root ? QSize(int(root->width), int(root->height)) : QSize();
    });
}
