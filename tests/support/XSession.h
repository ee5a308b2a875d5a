#pragma once

// A private X server (Xvfb), optionally with a real window manager on it, for the tests that
// need a real display; plus the few Xlib reads and writes the tests check with.

#include <QPoint>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

enum class WmKind {
    NoManager, // windows stay where their programs put them, unframed
    Openbox, // EWMH, reparents into decorated frames
    Twm, // ICCCM only (no _NET_CLIENT_LIST), reparents into frames
};
std::string WmKindName(WmKind kind);

class XSession
{
public:
    XSession() = default;
    ~XSession();
    XSession(const XSession &) = delete;
    XSession &operator=(const XSession &) = delete;

    // Why the server or the window manager cannot be had here (a program not installed), or an
    // empty text: the test is skipped then.
    static std::string Missing(WmKind wm);
    // Starts the server with one screen of that size and the window manager, then points this
    // process's DISPLAY at it. Returns what went wrong, or an empty text.
    std::string Start(QSize screen, WmKind wm);
    // Ends the window manager and the server, each as StopChild does (never an unbounded
    // wait); DISPLAY still names the server.
    void StopServer();

    Display *display() const { return m_display; }
    const std::string &name() const { return m_name; }
    WmKind wm() const { return m_wm; }
    const QTemporaryDir &dir() const { return m_dir; }

    struct WindowSpec
    {
        QString netName; // _NET_WM_NAME, unless null
        QString wmName; // WM_NAME, unless null
        std::string wmNameType = "STRING"; // UTF8_STRING holds UTF-8, the others Latin-1
        QPoint position { 40, 30 };
        QSize size { 200, 120 };
        int gravity = NorthWestGravity;
        bool map = true;
    };
    // A top-level window of the test's own, left as the window manager would find it from any
    // program: asks for its position (USPosition) and waits until shown and managed.
    Window CreateWindow(const WindowSpec &spec);
    // Waits until the window manager manages the window (at once without one).
    bool WaitShown(Window window);

    // The outer corner of the window's frame on the root (the window itself when unframed).
    std::optional<QPoint> FramePosition(Window window);
    std::optional<QSize> ClientSize(Window window);
    Window TopAncestor(Window window);
    // The root's children, bottom to top.
    std::vector<Window> Stacking();

    // A format-8 property: its type's name and bytes.
    struct Text
    {
        std::string type;
        std::string bytes;
    };
    std::optional<Text> ReadText(Window window, const char *property);
    std::optional<unsigned long> ReadCardinal(Window window, const char *property);

private:
    std::string StartWindowManager(WmKind wm);

    pid_t m_server = -1;
    pid_t m_wmPid = -1;
    Display *m_display = nullptr;
    std::string m_name;
    WmKind m_wm = WmKind::NoManager;
    QTemporaryDir m_dir;
};
