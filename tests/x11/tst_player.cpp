// The real player: its window is found by the title it is told to use, moved and retitled.

#include "Clip.h"
#include "SessionTest.h"

#include <sys/wait.h>

namespace {

class RealPlayerTest : public testing::TestWithParam<WmKind>
{
protected:
    void SetUp() override
    {
        StartSession(session, GetParam());
        if (IsSkipped() || HasFatalFailure())
            return;
        clip = session.dir().filePath("clip.flv").toStdString();
        ClipOptions options;
        options.soundRate = 0;
        options.format = QStringLiteral("flv");
        ASSERT_TRUE(MakeClip(QString::fromStdString(clip), options));
    }
    // The player sometimes ignores SIGTERM: StopChild kills it after a short grace.
    void TearDown() override { EXPECT_TRUE(StopChild(player)); }

    XSession session;
    std::string clip;
    pid_t player = -1;
};

TEST_P(RealPlayerTest, WindowIsFoundMovedAndRetitled)
{
    player = Spawn(
        { PLAYER_PROGRAM, "-window_title", "FFplay", "-x", "400", "-y", "300", "file:" + clip },
        { { "SDL_AUDIODRIVER=dummy" } });
    ASSERT_GT(player, 0);
    const TWindowHandle window = FindSoon("FFplay");
    ASSERT_NE(window, 0u) << "the player showed no window titled FFplay";
    EXPECT_EQ(session.ReadCardinal(window, "_NET_WM_PID"), static_cast<unsigned long>(player));
    EXPECT_EQ(session.ClientSize(window), QSize(400, 300));

    // Where a 640 x 360 main window sits when centred on the 1024 x 768 screen.
    const QSize screen = PrimaryScreenSize();
    const QPoint centre((screen.width() - 640) / 2, (screen.height() - 360) / 2);
    ASSERT_EQ(centre, QPoint(192, 204));
    MoveWindowTo(window, centre.x(), centre.y());
    EXPECT_EQ(FrameAfterMove(session, window, centre), centre);
    EXPECT_EQ(session.ClientSize(window), QSize(400, 300));

    SetWindowTitle(window, "vacances");
    EXPECT_EQ(FindSoon("vacances"), window);
    EXPECT_EQ(FindWindowByTitle("FFplay"), 0u);
    // Still playing: the player took no harm from any of it.
    EXPECT_EQ(waitpid(player, nullptr, WNOHANG), 0);
}

INSTANTIATE_TEST_SUITE_P(, RealPlayerTest, kEveryWindowManager, WmTestName);

} // namespace
