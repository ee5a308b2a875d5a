#pragma once

// gtest before Xlib: Xlib's None macro would break gtest's headers.
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "UWindowServices.h"
#include "XSession.h"

// From a test's SetUp: starts its X server and window manager, or skips the test when one of
// them is not installed.
inline void StartSession(XSession &session, WmKind wm, QSize screen = QSize(1024, 768))
{
    if (const std::string missing = XSession::Missing(wm); !missing.empty())
        GTEST_SKIP() << missing;
    const std::string error = session.Start(screen, wm);
    ASSERT_TRUE(error.empty()) << error;
}

// Looks for the title the way the main window's timer does, tick after tick, until a window is
// found or ten seconds have gone by; 0 then.
inline TWindowHandle FindSoon(const QString &title)
{
    TWindowHandle found = 0;
    WaitUntil([&] { return (found = FindWindowByTitle(title)) != 0; });
    return found;
}

// Where the window's frame is once the window manager has carried out a move to point.
inline std::optional<QPoint> FrameAfterMove(XSession &session, Window window, QPoint point)
{
    WaitUntil([&] { return session.FramePosition(window) == point; });
    return session.FramePosition(window);
}

inline void PrintTo(WmKind kind, std::ostream *os)
{
    *os << WmKindName(kind);
}

inline const auto kEveryWindowManager
    = testing::Values(WmKind::NoManager, WmKind::Openbox, WmKind::Twm);

inline std::string WmTestName(const testing::TestParamInfo<WmKind> &info)
{
    return WmKindName(info.param);
}
