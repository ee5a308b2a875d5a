// Moving a window so that its outer corner lands on a point, whatever frames it.

#include "SessionTest.h"

#include <QThread>

#include <X11/Xutil.h>

#include <tuple>

namespace {

struct GravityCase
{
    const char *label;
    int gravity;
};
void PrintTo(const GravityCase &c, std::ostream *os)
{
    *os << c.label;
}
// Gravity tells a window manager which point of the framed window a requested position refers to:
// the frame's top left corner for NorthWest, the client's own place for Static, the bottom right
// for SouthEast. The same raw move request would thus put the frame in different places, yet
// MoveWindowTo must reach the same point with all of them.
const GravityCase kGravities[] = {
    { "NorthWest", NorthWestGravity },
    { "Static", StaticGravity },
    { "Center", CenterGravity },
    { "SouthEast", SouthEastGravity },
};

class MoveWindowTest : public testing::TestWithParam<std::tuple<WmKind, GravityCase>>
{
protected:
    void SetUp() override { StartSession(session, std::get<0>(GetParam())); }
    XSession session;
};

TEST_P(MoveWindowTest, PutsTheOuterCornerOnThePointAndChangesNothingElse)
{
    XSession::WindowSpec spec;
    spec.netName = "FFplay";
    // None of the target points below, so the first move has to have an effect.
    spec.position = QPoint(120, 90);
    spec.size = QSize(400, 300);
    spec.gravity = std::get<1>(GetParam()).gravity;
    const Window player = session.CreateWindow(spec);
    ASSERT_NE(player, None);
    // A second, later window gives focus and stacking something to lose: a move that raised or
    // activated the player would change them.
    XSession::WindowSpec otherSpec;
    otherSpec.netName = "Autre";
    otherSpec.position = QPoint(600, 400);
    ASSERT_NE(session.CreateWindow(otherSpec), None);
    // Let the window manager finish with the new windows (focus, stacking) before looking.
    Window focus = None;
    // XGetInputFocus demands this argument; its value is not compared.
    int revert = 0;
    std::vector<Window> stacking;
    // Focus and stacking are sampled twice, 200 ms apart, and count as settled when both samples
    // agree. The second sample stays in focus and stacking as the reference for the checks after
    // the moves.
    WaitUntil([&] {
        Window before = None;
        XGetInputFocus(session.display(), &before, &revert);
        const auto stackingBefore = session.Stacking();
        XSync(session.display(), False);
        QThread::msleep(200);
        XGetInputFocus(session.display(), &focus, &revert);
        stacking = session.Stacking();
        return focus == before && stacking == stackingBefore;
    });

    // From (613, 467) a 400 x 300 client ends at (1013, 767), just inside a 1024 x 768 screen
    // before any frame is added; (0, 0) tries the opposite corner.
    const QPoint points[] = { { 10, 20 }, { 300, 150 }, { 0, 0 }, { 613, 467 } };
    for (const QPoint point : points) {
        // Each move starts where the one before ended, so an error of a frame's width that adds up
        // from move to move would show.
        MoveWindowTo(player, point.x(), point.y());
        EXPECT_EQ(FrameAfterMove(session, player, point), point) << point.x() << "," << point.y();
        EXPECT_EQ(session.ClientSize(player), QSize(400, 300));
    }
    Window focusAfter = None;
    XGetInputFocus(session.display(), &focusAfter, &revert);
    EXPECT_EQ(focusAfter, focus);
    EXPECT_EQ(session.Stacking(), stacking);
}

INSTANTIATE_TEST_SUITE_P(, MoveWindowTest,
                         testing::Combine(kEveryWindowManager, testing::ValuesIn(kGravities)),
                         [](const testing::TestParamInfo<MoveWindowTest::ParamType> &info) {
                             // The two halves are joined so that a failure names both the window
                             // manager and the gravity, the latter as in _NorthWest.
                             return WmKindName(std::get<0>(info.param)) + "_"
                                 + std::get<1>(info.param).label;
                         });

class MoveOnSmallScreenTest : public testing::TestWithParam<WmKind>
{
protected:
    void SetUp() override { StartSession(session, GetParam(), QSize(500, 300)); }
    XSession session;
};

// A player window with the size of a main window bigger than the screen: the centring point is
// negative and goes through as it is.
TEST_P(MoveOnSmallScreenTest, PassesNegativeCoordinatesAsTheyAre)
{
    const QSize screen = PrimaryScreenSize();
    // The figures below rest on this size, so the test stops here if the session came up with
    // another.
    ASSERT_EQ(screen, QSize(500, 300));
    const QSize mainWindow(640, 360);
    // (500 - 640) / 2 gives -70 and (300 - 360) / 2 gives -30; both differences are even, so
    // integer division rounds nothing.
    const QPoint centre((screen.width() - mainWindow.width()) / 2,
                        (screen.height() - mainWindow.height()) / 2);
    ASSERT_EQ(centre, QPoint(-70, -30));

    XSession::WindowSpec spec;
    spec.netName = "FFplay";
    spec.position = QPoint(20, 10);
    spec.size = mainWindow;
    const Window player = session.CreateWindow(spec);
    ASSERT_NE(player, None);
    MoveWindowTo(player, centre.x(), centre.y());
    EXPECT_EQ(FrameAfterMove(session, player, centre), centre);
    EXPECT_EQ(session.ClientSize(player), mainWindow);
}

INSTANTIATE_TEST_SUITE_P(, MoveOnSmallScreenTest, kEveryWindowManager, WmTestName);

class VanishedWindowTest : public testing::TestWithParam<WmKind>
{
protected:
    void SetUp() override { StartSession(session, GetParam()); }
    XSession session;
};

// The player may end between the tick that finds its window and the calls that follow.
TEST_P(VanishedWindowTest, IsPassedOverAndTheServicesGoOn)
{
    XSession::WindowSpec spec;
    spec.netName = "FFplay";
    const Window gone = session.CreateWindow(spec);
    ASSERT_NE(gone, None);
    // Finding the window first proves that the handle was good before the window went away.
    ASSERT_EQ(FindSoon("FFplay"), gone);
    XDestroyWindow(session.display(), gone);
    // XDestroyWindow is merely buffered by Xlib. Without this round trip the calls below, which
    // are not given this display, could still meet a living window.
    XSync(session.display(), False);

    MoveWindowTo(gone, 10, 10);
    SetWindowTitle(gone, "vacances");
    // 0 is what the search returns when it finds nothing, so both services must put up with it as
    // a handle.
    MoveWindowTo(0, 10, 10);
    SetWindowTitle(0, "vacances");
    EXPECT_EQ(FindWindowByTitle("vacances"), 0u);

    // Xlib's default error handler ends the process on a bad window, so getting this far and then
    // finding and moving a new window shows that the errors were absorbed and left nothing stuck.
    const Window next = session.CreateWindow(spec);
    ASSERT_NE(next, None);
    EXPECT_EQ(FindSoon("FFplay"), next);
    MoveWindowTo(next, 50, 60);
    EXPECT_EQ(FrameAfterMove(session, next, QPoint(50, 60)), QPoint(50, 60));
}

INSTANTIATE_TEST_SUITE_P(, VanishedWindowTest, kEveryWindowManager, WmTestName);

} // namespace
