// A Wayland desktop with XWayland (a nested weston): the program runs on the X display, where
// the window services that place the player work, unless the user chose a platform; with no X
// display at all, Qt's own choice stands.

// gtest before Xlib: Xlib's None macro would break gtest's headers.
#include <gtest/gtest.h>

#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "ChildProcess.h"
#include "ProgramRun.h"

namespace {

const char kSocket[] = "movarin-test";

// A nested weston without any screen, with XWayland, in a private runtime folder.
class Weston
{
public:
    // Why it cannot run here, or an empty text.
    static std::string Missing()
    {
        if (!*WESTON_PROGRAM)
            return "weston is not installed (Debian package weston)";
        if (!*XWAYLAND_PROGRAM)
            return "Xwayland is not installed (Debian package xwayland)";
        const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
        if (!QFile::exists(plugins + "/platforms/libqwayland-generic.so"))
            return "Qt's Wayland plugin is not installed (Debian package qt6-wayland)";
        return {};
    }

    ~Weston() { StopChild(m_pid); }

    // Starts it and waits until its X server listens; returns what went wrong, or "".
    std::string Start()
    {
        if (!m_runtime.isValid() || !m_home.isValid())
            return "no temporary folder";
        chmod(QFile::encodeName(m_runtime.path()).constData(), 0700);
        const std::string log = m_home.filePath("weston.log").toStdString();
        SpawnOptions options;
        options.env
            = { "XDG_RUNTIME_DIR=" + m_runtime.path().toStdString(),
                "HOME=" + m_home.path().toStdString(),
                "XDG_CONFIG_HOME=" + m_home.path().toStdString(), "WAYLAND_DISPLAY=", "DISPLAY=" };
        m_pid = Spawn({ WESTON_PROGRAM, "--backend=headless-backend.so", "--xwayland",
                        std::string("--socket=") + kSocket, "--log=" + log, "--idle-time=0" },
                      options);
        if (m_pid <= 0)
            return "weston did not start";
        const QRegularExpression listening(QStringLiteral("xserver listening on display (:\\d+)"));
        const bool ready = WaitUntil(
            [&] {
                QFile file(QString::fromStdString(log));
                if (!file.open(QIODevice::ReadOnly))
                    return false;
                const auto match = listening.match(QString::fromUtf8(file.readAll()));
                if (match.hasMatch())
                    m_xDisplay = match.captured(1).toStdString();
                return match.hasMatch();
            },
            std::chrono::seconds(30));
        return ready ? std::string() : "weston's X server did not start";
    }

    std::string RuntimeDir() const { return m_runtime.path().toStdString(); }
    const std::string &XDisplay() const { return m_xDisplay; }

private:
    QTemporaryDir m_runtime, m_home;
    pid_t m_pid = -1;
    std::string m_xDisplay;
};

struct SessionCase
{
    const char *name;
    const char *userPlatform; // QT_QPA_PLATFORM as the user set it
    bool xDisplay; // DISPLAY names weston's X server
    const char *plugin; // the platform plugin the program runs on
};

void PrintTo(const SessionCase &c, std::ostream *os)
{
    *os << c.name;
}

class WaylandSession : public testing::TestWithParam<SessionCase>
{
protected:
    void SetUp() override
    {
        if (const std::string missing = Weston::Missing(); !missing.empty())
            GTEST_SKIP() << missing;
        ASSERT_EQ(m_weston.Start(), "");
    }
    void TearDown() override
    {
        if (m_display)
            XCloseDisplay(m_display);
        StopChild(m_program);
    }

    Weston m_weston;
    pid_t m_program = -1;
    Display *m_display = nullptr;
};

const char kXcb[] = "libqxcb.so";
const char kWayland[] = "libqwayland-";

} // namespace

TEST_P(WaylandSession, ProgramRunsOnThePlatformOfItsChoice)
{
    const SessionCase &c = GetParam();
    ProgramFolders folders;
    SpawnOptions options;
    // The tool folder is the session's runtime folder, where the Wayland socket is.
    options.env = { "XDG_CONFIG_HOME=" + folders.config.path().toStdString(),
                    "XDG_RUNTIME_DIR=" + m_weston.RuntimeDir(),
                    "SDL_AUDIODRIVER=dummy",
                    std::string("WAYLAND_DISPLAY=") + kSocket,
                    "XDG_SESSION_TYPE=wayland",
                    "XDG_CURRENT_DESKTOP=",
                    "XDG_SESSION_DESKTOP=",
                    std::string("QT_QPA_PLATFORM=") + c.userPlatform,
                    "DISPLAY=" + (c.xDisplay ? m_weston.XDisplay() : std::string()) };
    m_program = Spawn({ MOVARIN_PROGRAM }, options);
    ASSERT_GT(m_program, 0);

    bool onXcb = false, onWayland = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            onXcb = ProcessLoaded(m_program, kXcb);
            onWayland = ProcessLoaded(m_program, kWayland);
            return onXcb || onWayland;
        },
        std::chrono::seconds(30)))
        << "no platform plugin was loaded";
    EXPECT_EQ(onXcb, std::string(c.plugin) == kXcb);
    EXPECT_EQ(onWayland, std::string(c.plugin) == kWayland);

    if (onXcb) {
        // On XWayland, the main window is an X window that the window services can find.
        m_display = XOpenDisplay(m_weston.XDisplay().c_str());
        ASSERT_NE(m_display, nullptr);
        EXPECT_TRUE(WaitUntil(
            [&] {
                for (const ClientWindow &w : ClientWindows(m_display))
                    if (w.viewable && w.title == kMainTitle)
                        return true;
                return false;
            },
            std::chrono::seconds(30)))
            << "the main window did not show on XWayland";
    }
    // Still running: the platform carried the whole start.
    EXPECT_TRUE(ProcessAlive(m_program));
}

INSTANTIATE_TEST_SUITE_P(
    Weston, WaylandSession,
    testing::Values(SessionCase { "NoPlatformChosen", "", true, kXcb },
                    SessionCase { "UserChoseWayland", "wayland", true, kWayland },
                    SessionCase { "UserChoseXcb", "xcb", true, kXcb },
                    SessionCase { "NoXDisplay", "", false, kWayland }),
    [](const testing::TestParamInfo<SessionCase> &info) { return std::string(info.param.name); });
