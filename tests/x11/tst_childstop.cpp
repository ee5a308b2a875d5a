// The helpers that stop the X servers, window managers and players of these tests: a child that
// ignores SIGTERM (as the player sometimes does) is killed after the grace, never waited for
// without end.

#include "ChildProcess.h"
#include "ProcessTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include <sys/wait.h>

namespace {

struct StopCase
{
    const char *label;
    bool ignoresTerm;
    bool throughTimeout; // RunToEnd's timeout stops it, else StopChild
};

void PrintTo(const StopCase &c, std::ostream *os)
{
    *os << c.label;
}

const StopCase kStopCases[] = {
    { "StopEndsAChildThatTakesTerm", false, false },
    { "StopKillsAChildThatIgnoresTerm", true, false },
    { "TimeoutEndsAChildThatTakesTerm", false, true },
    { "TimeoutKillsAChildThatIgnoresTerm", true, true },
};

class ChildStop : public testing::TestWithParam<StopCase>
{
};

// The child: a shell that sets SIGTERM's disposition, then becomes "sleep" (an ignored signal
// stays ignored across exec).
std::vector<std::string> SleeperArgs(bool ignoresTerm)
{
    return { "/bin/sh", "-c", ignoresTerm ? "trap '' TERM; exec sleep 600" : "exec sleep 600" };
}

} // namespace

TEST_P(ChildStop, TheChildIsGoneAndReaped)
{
    const StopCase &c = GetParam();
    if (c.throughTimeout) {
        EXPECT_EQ(RunToEnd(SleeperArgs(c.ignoresTerm), std::chrono::milliseconds(300)), -1);
        EXPECT_TRUE(ChildrenNamed(QStringLiteral("sleep")).empty());
    } else {
        const pid_t pid = Spawn(SleeperArgs(c.ignoresTerm));
        ASSERT_GT(pid, 0);
        // Stopped only once the shell has set the disposition and become sleep.
        ASSERT_TRUE(WaitUntil([&] {
            const std::vector<pid_t> sleeping = ChildrenNamed(QStringLiteral("sleep"));
            return std::find(sleeping.begin(), sleeping.end(), pid) != sleeping.end();
        }));
        EXPECT_TRUE(StopChild(pid, std::chrono::milliseconds(300)));
        EXPECT_EQ(kill(pid, 0), -1) << "the child is still there, or not reaped";
        EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    }
    EXPECT_EQ(CountZombieChildren(), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, ChildStop, testing::ValuesIn(kStopCases),
                         [](const testing::TestParamInfo<StopCase> &info) {
                             return std::string(info.param.label);
                         });
