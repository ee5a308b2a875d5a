#include "UApplication.h"

#include <gtest/gtest.h>

// The tests run inside the program's own application object, so run-time errors reach the same
// error box as in the program.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
