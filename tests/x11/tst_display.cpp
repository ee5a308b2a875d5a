// The services without an X server, and across servers that come and go.

#include "SessionTest.h"

#include <cstdlib>

namespace {

TEST(DisplayTest, WithoutDisplayFindsNothingAndDoesNothing)
{
    // The variable stays unset for the whole process until something sets it again.
    unsetenv("DISPLAY");
    EXPECT_EQ(FindWindowByTitle("FFplay"), 0u);
    EXPECT_TRUE(PrimaryScreenSize().isEmpty());
    // These two return nothing to check: the test is that they come back without ending the
    // process.
    MoveWindowTo(1234, 10, 10);
    SetWindowTitle(1234, "vacances");
}

TEST(DisplayTest, FollowsDisplayAndOutlivesAServerThatEnds)
{
    if (const std::string missing = XSession::Missing(WmKind::NoManager); !missing.empty())
        GTEST_SKIP() << missing;
    XSession first;
    ASSERT_EQ(first.Start(QSize(640, 480), WmKind::NoManager), "");
    EXPECT_EQ(PrimaryScreenSize(), QSize(640, 480));
    XSession::WindowSpec spec;
    spec.netName = "FFplay";
    const Window early = first.CreateWindow(spec);
    EXPECT_EQ(FindWindowByTitle("FFplay"), early);

    // The server ends while DISPLAY still names it.
    first.StopServer();
    // The window was found a moment ago, so a remembered answer would fail here.
    EXPECT_EQ(FindWindowByTitle("FFplay"), 0u);
    EXPECT_TRUE(PrimaryScreenSize().isEmpty());
    // The id belonged to the ended server.
    MoveWindowTo(early, 10, 10);
    SetWindowTitle(early, "vacances");

    // Another size than the first server's, so 640 x 480 kept from before would show.
    XSession second;
    ASSERT_EQ(second.Start(QSize(800, 600), WmKind::NoManager), "");
    EXPECT_EQ(PrimaryScreenSize(), QSize(800, 600));
    const Window late = second.CreateWindow(spec);
    EXPECT_EQ(FindWindowByTitle("FFplay"), late);
}

} // namespace
