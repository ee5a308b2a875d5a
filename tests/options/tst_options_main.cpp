#include "UApplication.h"

#include <gtest/gtest.h>

int main(int argc, char *argv[])
{
    // Listing the tests needs the application too, and no display is there for it.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
