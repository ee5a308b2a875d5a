// A box that opens while the windows are made (a stored value of the wrong kind) is above the
// splash and has the focus, on a real X server with and without a window manager.

// First: gtest before Xlib.
#include "SessionTest.h"

#include <sys/wait.h>

#include "ProgramRun.h"

namespace {

class StartupBox : public testing::TestWithParam<WmKind>
{
protected:
    void SetUp() override { StartSession(m_session, GetParam()); }
    void TearDown() override { StopChild(m_program); }

    XSession m_session;
    pid_t m_program = -1;
};

struct SeenState
{
    std::optional<ClientWindow> box;
    bool boxFocused = false;
    // The splash windows shown above the box.
    int splashesAbove = 0;
    bool mainShown = false;
};

SeenState Look(Display *display)
{
    SeenState screen;
    const std::vector<ClientWindow> windows = ClientWindows(display);
    for (const ClientWindow &w : windows) {
        if (!w.viewable)
            continue;
        if (w.HasType("_NET_WM_WINDOW_TYPE_DIALOG") && !screen.box)
            screen.box = w;
        else if (w.HasType("_NET_WM_WINDOW_TYPE_SPLASH") && screen.box)
            ++screen.splashesAbove; // bottom to top: met after the box
        screen.mainShown = screen.mainShown || w.title == kMainTitle;
    }
    if (screen.box)
        screen.boxFocused = FocusWithin(display, screen.box->client);
    return screen;
}

} // namespace

TEST_P(StartupBox, IsAboveTheSplashAndFocused)
{
    ProgramFolders folders;
    ASSERT_TRUE(folders.WriteSetting("movarin", "\"FrameRate\"=dword:0000001e"));
    std::vector<std::string> env = folders.Environment();
    env.push_back("DISPLAY=" + m_session.name());
    env.push_back("QT_QPA_PLATFORM=");
    SpawnOptions options;
    options.env = env;
    m_program = Spawn({ MOVARIN_PROGRAM }, options);
    ASSERT_GT(m_program, 0);

    Display *display = m_session.display();
    // Settled once the box is up and focused; a window manager may take a moment for both.
    SeenState screen;
    WaitUntil(
        [&] {
            screen = Look(display);
            return screen.box && screen.boxFocused && screen.splashesAbove == 0;
        },
        std::chrono::seconds(30));
    ASSERT_TRUE(screen.box.has_value()) << "no box was shown";
    EXPECT_TRUE(screen.boxFocused);
    EXPECT_EQ(screen.splashesAbove, 0);
    EXPECT_FALSE(screen.mainShown); // the box is of the start-up

    // Once the box is answered, the start goes on to the main window, which closes the run.
    CloseWindow(display, screen.box->client);
    Window main = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const ClientWindow &w : ClientWindows(display))
                if (w.viewable && w.title == kMainTitle)
                    main = w.client;
            return main != 0;
        },
        std::chrono::seconds(30)));
    CloseWindow(display, main);
    const std::optional<int> status = WaitEnd(m_program, std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value());
    m_program = -1;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << DescribeStatus(*status);
}

INSTANTIATE_TEST_SUITE_P(Session, StartupBox, testing::Values(WmKind::NoManager, WmKind::Openbox),
                         WmTestName);
