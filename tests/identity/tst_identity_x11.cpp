// The program on a real X server: it starts behind its splash window, then shows its main
// window, and ends when the main window is closed.

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

// Last: Xlib's macros (None, Bool, Status ...) would clash with the headers above.
#include "XSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

const char kMainTitle[] = "Convertisseur de vidéos pour internet";

struct TopWindow
{
    Window id;
    bool viewable;
    int width, height;
    std::string title;
    bool splash;
};

std::string Utf8Property(Display *display, Window w, const char *name)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, w, XInternAtom(display, name, False), 0, 1024, False,
                           AnyPropertyType, &type, &format, &count, &after, &data)
            == Success
        && data) {
        text.assign(reinterpret_cast<char *>(data), count);
        XFree(data);
    }
    return text;
}

bool IsSplash(Display *display, Window w)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    bool splash = false;
    const Atom splashType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_SPLASH", False);
    if (XGetWindowProperty(display, w, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), 0, 16,
                           False, XA_ATOM, &type, &format, &count, &after, &data)
            == Success
        && data) {
        const Atom *atoms = reinterpret_cast<Atom *>(data);
        for (unsigned long i = 0; i < count; ++i)
            splash = splash || atoms[i] == splashType;
        XFree(data);
    }
    return splash;
}

std::vector<TopWindow> TopWindows(Display *display)
{
    std::vector<TopWindow> result;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return result;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(display, children[i], &a))
            continue;
        result.push_back({ children[i], a.map_state == IsViewable, a.width, a.height,
                           Utf8Property(display, children[i], "_NET_WM_NAME"),
                           IsSplash(display, children[i]) });
    }
    if (children)
        XFree(children);
    return result;
}

void CloseWindow(Display *display, Window w)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, w, False, NoEventMask, &event);
    XFlush(display);
}

} // namespace

TEST(RealWindows, ProgramShowsItsSplashThenItsMainWindow)
{
    if (const std::string missing = XSession::Missing(WmKind::NoManager); !missing.empty())
        GTEST_SKIP() << missing;
    // Windows come and go while they are looked at: the session's connection ignores their
    // errors.
    XSession server;
    const std::string error = server.Start(QSize(1280, 800), WmKind::NoManager);
    ASSERT_EQ(error, "");
    Display *display = server.display();

    QTemporaryDir config, runtime;
    chmod(QFile::encodeName(runtime.path()).constData(), 0700);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(server.name()));
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("XDG_CONFIG_HOME", config.path());
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(MOVARIN_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted());

    // Watch the screen until the main window is up.
    bool splashSeen = false, splashUpWithMain = false, mainSeen = false;
    TopWindow splash = {}, main = {};
    QElapsedTimer clock;
    clock.start();
    while (!mainSeen && clock.elapsed() < 60000 && program.state() == QProcess::Running) {
        for (const TopWindow &w : TopWindows(display)) {
            if (w.splash && w.viewable) {
                splashSeen = true;
                splash = w;
            }
        }
        for (const TopWindow &w : TopWindows(display)) {
            if (w.viewable && w.title == kMainTitle) {
                mainSeen = true;
                main = w;
                for (const TopWindow &s : TopWindows(display))
                    splashUpWithMain = splashUpWithMain || (s.splash && s.viewable);
            }
        }
        QThread::msleep(5);
    }
    ASSERT_TRUE(mainSeen);
    EXPECT_TRUE(splashSeen);
    EXPECT_TRUE(splashUpWithMain);
    EXPECT_EQ(splash.width, 364);
    EXPECT_EQ(splash.height, 376);
    EXPECT_EQ(main.width, 606);
    EXPECT_EQ(main.height, 311);

    // Focus to the main window, as a window manager gives it: once it is active, the splash
    // goes after the init timer and stays gone.
    XSetInputFocus(display, main.id, RevertToParent, CurrentTime);
    XFlush(display);
    bool splashGone = false;
    clock.restart();
    while (!splashGone && clock.elapsed() < 30000 && program.state() == QProcess::Running) {
        splashGone = true;
        for (const TopWindow &w : TopWindows(display))
            splashGone = splashGone && !(w.splash && w.viewable);
        QThread::msleep(10);
    }
    EXPECT_TRUE(splashGone);
    bool mainStays = false;
    for (const TopWindow &w : TopWindows(display))
        mainStays = mainStays || (w.id == main.id && w.viewable);
    EXPECT_TRUE(mainStays);

    // Closing the main window ends the program.
    CloseWindow(display, main.id);
    EXPECT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(5000);
    }
}
