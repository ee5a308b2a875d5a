// The main of every window test: the tests run inside the program's own application object, so
// a run-time error raised by a handler reaches the same error box as in the program.
#include "UApplication.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // No display is needed unless the caller chose a platform; listing the tests makes the
    // application too.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // A player that a test starts stays silent.
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
