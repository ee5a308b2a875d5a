// Which Qt platform the program asks for, from the user's choice and the X display.
#include "UStartup.h"

#include <gtest/gtest.h>

namespace {

struct PlatformCase
{
    const char *name;
    const char *userChoice; // $QT_QPA_PLATFORM
    const char *display; // $DISPLAY
    const char *requested; // "": Qt's or the user's own choice stands
};

void PrintTo(const PlatformCase &c, std::ostream *os)
{
    *os << c.name;
}

class PlatformChoice : public testing::TestWithParam<PlatformCase>
{
};

} // namespace

TEST_P(PlatformChoice, XcbOnlyWhenAnXDisplayIsThereAndTheUserChoseNothing)
{
    const PlatformCase &c = GetParam();
    EXPECT_EQ(PlatformToRequest(c.userChoice, c.display), QByteArray(c.requested))
        << "QT_QPA_PLATFORM=" << c.userChoice << " DISPLAY=" << c.display;
}

INSTANTIATE_TEST_SUITE_P(
    Startup, PlatformChoice,
    testing::Values(PlatformCase { "LocalDisplay", "", ":0", "xcb" },
                    PlatformCase { "DisplayWithScreen", "", ":1.0", "xcb" },
                    PlatformCase { "RemoteDisplay", "", "localhost:10.0", "xcb" },
                    PlatformCase { "NoDisplay", "", "", "" },
                    PlatformCase { "UserWaylandWithDisplay", "wayland", ":0", "" },
                    PlatformCase { "UserWaylandWithoutDisplay", "wayland", "", "" },
                    PlatformCase { "UserOffscreen", "offscreen", ":0", "" },
                    PlatformCase { "UserXcbWithoutDisplay", "xcb", "", "" },
                    PlatformCase { "UserXcbWithDisplay", "xcb", ":0", "" }),
    [](const testing::TestParamInfo<PlatformCase> &info) { return std::string(info.param.name); });
