#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct NoBusCase
{
    const char *name;
    const char *address; // "%1": a temporary folder
};

class NoSessionBus : public testing::TestWithParam<NoBusCase>
{
};

} // namespace

// Where no session bus answers, the launcher and notification calls return and the program goes
// on; the only trace allowed is Qt's own one warning.
TEST_P(NoSessionBus, CallsReturnQuietly)
{
    const NoBusCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY")); // no X11 autolaunch of a bus
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QString::fromUtf8(c.address).replace(QStringLiteral("%1"), dir.path()));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProgram(QStringLiteral(NOBUS_PROGRAM));
    child.start();
    ASSERT_TRUE(child.waitForStarted(10000)) << child.errorString().toStdString();
    if (!child.waitForFinished(20000)) {
        child.terminate();
        if (!child.waitForFinished(2000)) {
            child.kill();
            child.waitForFinished(2000);
        }
        FAIL() << "still running after 20 s";
    }
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    EXPECT_EQ(child.readAllStandardOutput().toStdString(), "returned viewed=0\n");
    const QString err = QString::fromUtf8(child.readAllStandardError());
    EXPECT_LE(err.split('\n', Qt::SkipEmptyParts).size(), 1) << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Table, NoSessionBus,
                         testing::Values(NoBusCase { "MissingSocket", "unix:path=%1/no-bus-here" },
                                         NoBusCase { "Garbage", "not an address" }),
                         [](const testing::TestParamInfo<NoBusCase> &info) {
                             return std::string(info.param.name);
                         });
