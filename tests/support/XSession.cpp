#include "XSession.h"

#include "ChildProcess.h"
#include "XWindows.h"

#include <QFile>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>

#include <poll.h>
#include <unistd.h>

std::string WmKindName(WmKind kind)
{
    switch (kind) {
    case WmKind::NoManager:
        return "NoWindowManager";
    case WmKind::Openbox:
        return "Openbox";
    case WmKind::Twm:
        return "Twm";
    }
    return "?";
}

namespace {

int IgnoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

// The display number Xvfb writes to its -displayfd pipe, or "" when it wrote none in time.
std::string ReadDisplayNumber(int fd)
{
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready { fd, POLLIN, 0 };
        if (left.count() <= 0 || poll(&ready, 1, int(left.count())) <= 0)
            return {};
        char c;
        if (read(fd, &c, 1) != 1)
            return {};
        if (c == '\n')
            return number;
        number += c;
    }
}

} // namespace

XSession::~XSession()
{
    StopServer();
}

namespace {
bool Installed(const char *program)
{
    return *program && access(program, X_OK) == 0;
}
} // namespace

std::string XSession::Missing(WmKind wm)
{
    if (!Installed(XVFB_PROGRAM))
        return "Xvfb is not installed (Debian package xvfb)";
    if (wm == WmKind::Openbox && !Installed(OPENBOX_PROGRAM))
        return "openbox is not installed (Debian package openbox)";
    if (wm == WmKind::Twm && !Installed(TWM_PROGRAM))
        return "twm is not installed (Debian package twm)";
    return {};
}

std::string XSession::Start(QSize screen, WmKind wm)
{
    // Our Xlib connections must not end the test when a window vanishes under them.
    XSetErrorHandler(IgnoreErrors);
    if (const std::string missing = Missing(wm); !missing.empty())
        return missing;
    if (!m_dir.isValid())
        return "no temporary folder";
    // The server picks a free display number itself and writes it to the pipe.
    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe";
    const std::string size
        = std::to_string(screen.width()) + "x" + std::to_string(screen.height()) + "x24";
    SpawnOptions options;
    options.keepFd = fds[1];
    m_server = Spawn({ XVFB_PROGRAM, "-displayfd", std::to_string(fds[1]), "-screen", "0", size,
                       "-nolisten", "tcp", "-noreset" },
                     options);
    close(fds[1]);
    const std::string number = ReadDisplayNumber(fds[0]);
    close(fds[0]);
    if (number.empty())
        return "Xvfb did not start";
    m_name = ":" + number;
    setenv("DISPLAY", m_name.c_str(), 1);
    m_display = XOpenDisplay(m_name.c_str());
    if (!m_display)
        return "cannot connect to " + m_name;
    m_wm = wm;
    return wm == WmKind::NoManager ? std::string() : StartWindowManager(wm);
}

std::string XSession::StartWindowManager(WmKind wm)
{
    const std::string display = "DISPLAY=" + m_name;
    const std::string home = m_dir.path().toStdString();
    std::vector<std::string> env { display, "XDG_CONFIG_HOME=" + home, "XDG_CACHE_HOME=" + home,
                                   "XDG_DATA_HOME=" + home, "HOME=" + home };
    if (wm == WmKind::Openbox) {
        m_wmPid = Spawn({ OPENBOX_PROGRAM, "--sm-disable" }, { env });
    } else {
        // Windows go where they ask (no placing by hand), every one with a title bar; fonts
        // that a bare Xvfb has.
        const QString rc = m_dir.filePath("twmrc");
        QFile file(rc);
        if (!file.open(QIODevice::WriteOnly))
            return "cannot write the twm configuration";
        file.write("RandomPlacement\nUsePPosition \"on\"\nDecorateTransients\n"
                   "TitleFont \"fixed\"\nResizeFont \"fixed\"\nMenuFont \"fixed\"\n"
                   "IconFont \"fixed\"\nIconManagerFont \"fixed\"\n");
        file.close();
        m_wmPid = Spawn({ TWM_PROGRAM, "-f", rc.toStdString() }, { env });
    }
    // Running once it redirects the root's substructure (all_event_masks is every client's).
    const bool running = WaitUntil([this] {
        XWindowAttributes attributes;
        return XGetWindowAttributes(m_display, DefaultRootWindow(m_display), &attributes)
            && (attributes.all_event_masks & SubstructureRedirectMask);
    });
    if (!running)
        return WmKindName(wm) + " did not start";
    // Ready once it manages a window: a window manager may pass over windows mapped while it
    // is still starting, so a probe that is not taken in time is replaced by another.
    for (int attempt = 0; attempt < 10; ++attempt) {
        const Window probe
            = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(m_display, probe);
        XSync(m_display, False);
        bool managed = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!managed && std::chrono::steady_clock::now() < deadline) {
            managed = ReadCardinal(probe, "WM_STATE").has_value();
            QThread::msleep(10);
        }
        XDestroyWindow(m_display, probe);
        XSync(m_display, False);
        if (managed)
            return {};
    }
    return WmKindName(wm) + " manages no window";
}

void XSession::StopServer()
{
    if (m_display) {
        XCloseDisplay(m_display);
        m_display = nullptr;
    }
    StopChild(m_wmPid);
    m_wmPid = -1;
    StopChild(m_server);
    m_server = -1;
}

Window XSession::CreateWindow(const WindowSpec &spec)
{
    Display *d = m_display;
    const Window window = XCreateSimpleWindow(
        d, DefaultRootWindow(d), spec.position.x(), spec.position.y(), spec.size.width(),
        spec.size.height(), 0, BlackPixel(d, DefaultScreen(d)), WhitePixel(d, DefaultScreen(d)));
    XSizeHints *hints = XAllocSizeHints();
    hints->flags = USPosition | USSize | PWinGravity;
    hints->x = spec.position.x();
    hints->y = spec.position.y();
    hints->width = spec.size.width();
    hints->height = spec.size.height();
    hints->win_gravity = spec.gravity;
    XSetWMNormalHints(d, window, hints);
    XFree(hints);
    if (!spec.netName.isNull()) {
        const QByteArray utf8 = spec.netName.toUtf8();
        XChangeProperty(d, window, XInternAtom(d, "_NET_WM_NAME", False),
                        XInternAtom(d, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(utf8.constData()), utf8.size());
    }
    if (!spec.wmName.isNull()) {
        const bool utf8 = spec.wmNameType == "UTF8_STRING";
        const QByteArray bytes = utf8 ? spec.wmName.toUtf8() : spec.wmName.toLatin1();
        XChangeProperty(d, window, XA_WM_NAME, XInternAtom(d, spec.wmNameType.c_str(), False), 8,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(bytes.constData()),
                        bytes.size());
    }
    if (spec.map) {
        XMapWindow(d, window);
        if (!WaitShown(window))
            return None;
    }
    XSync(d, False);
    return window;
}

bool XSession::WaitShown(Window window)
{
    return WaitUntil([this, window] {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, window, &attributes)
            || attributes.map_state != IsViewable)
            return false;
        if (m_wm == WmKind::NoManager)
            return true;
        const auto state = ReadCardinal(window, "WM_STATE");
        return state && *state == NormalState && TopAncestor(window) != window;
    });
}

Window XSession::TopAncestor(Window window)
{
    return ::TopAncestor(m_display, window);
}

std::optional<QPoint> XSession::FramePosition(Window window)
{
    const Window top = TopAncestor(window);
    Window root = None;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    if (top == None || !XGetGeometry(m_display, top, &root, &x, &y, &w, &h, &border, &depth))
        return std::nullopt;
    return QPoint(x, y);
}

std::optional<QSize> XSession::ClientSize(Window window)
{
    Window root = None;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(m_display, window, &root, &x, &y, &w, &h, &border, &depth))
        return std::nullopt;
    return QSize(int(w), int(h));
}

std::vector<Window> XSession::Stacking()
{
    return ChildWindows(m_display, DefaultRootWindow(m_display));
}

std::optional<XSession::Text> XSession::ReadText(Window window, const char *property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(m_display, window, XInternAtom(m_display, property, False), 0, 65536,
                           False, AnyPropertyType, &type, &format, &count, &after, &data)
            != Success
        || type == None || format != 8) {
        if (data)
            XFree(data);
        return std::nullopt;
    }
    char *typeName = XGetAtomName(m_display, type);
    Text text { typeName, std::string(reinterpret_cast<const char *>(data), count) };
    XFree(typeName);
    XFree(data);
    return text;
}

std::optional<unsigned long> XSession::ReadCardinal(Window window, const char *property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(m_display, window, XInternAtom(m_display, property, False), 0, 1, False,
                           AnyPropertyType, &type, &format, &count, &after, &data)
            == Success
        && format == 32 && count >= 1)
        value = *reinterpret_cast<unsigned long *>(data);
    if (data)
        XFree(data);
    return value;
}
