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
#include "XWindows.h"

#include <X11/Xlib.h>

namespace {

const char kMainTitle[] = "Convertisseur de vidéos pour internet";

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
    Window main = None;
    QSize splashSize, mainSize;
    const auto isSplash = [](const ClientWindow &w) {
        return w.HasType("_NET_WM_WINDOW_TYPE_SPLASH") && w.viewable;
    };
    QElapsedTimer clock;
    clock.start();
    while (!mainSeen && clock.elapsed() < 60000 && program.state() == QProcess::Running) {
        for (const ClientWindow &w : ClientWindows(display)) {
            if (isSplash(w)) {
                splashSeen = true;
                // The window may go between the two reads: keep the size last read.
                if (const auto size = server.ClientSize(w.client))
                    splashSize = *size;
            }
        }
        for (const ClientWindow &w : ClientWindows(display)) {
            if (w.viewable && w.title == kMainTitle) {
                mainSeen = true;
                main = w.client;
                if (const auto size = server.ClientSize(w.client))
                    mainSize = *size;
                for (const ClientWindow &s : ClientWindows(display))
                    splashUpWithMain = splashUpWithMain || isSplash(s);
            }
        }
        QThread::msleep(5);
    }
    ASSERT_TRUE(mainSeen);
    EXPECT_TRUE(splashSeen);
    EXPECT_TRUE(splashUpWithMain);
    EXPECT_EQ(splashSize, QSize(364, 376));
    EXPECT_EQ(mainSize, QSize(606, 311));

    // Focus to the main window, as a window manager gives it: once it is active, the splash
    // goes after the init timer and stays gone.
    XSetInputFocus(display, main, RevertToParent, CurrentTime);
    XFlush(display);
    bool splashGone = false;
    clock.restart();
    while (!splashGone && clock.elapsed() < 30000 && program.state() == QProcess::Running) {
        splashGone = true;
        for (const ClientWindow &w : ClientWindows(display))
            splashGone = splashGone && !isSplash(w);
        QThread::msleep(10);
    }
    EXPECT_TRUE(splashGone);
    bool mainStays = false;
    for (const ClientWindow &w : ClientWindows(display))
        mainStays = mainStays || (w.client == main && w.viewable);
    EXPECT_TRUE(mainStays);

    // Closing the main window ends the program.
    CloseWindow(display, main);
    EXPECT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished(5000);
    }
}
