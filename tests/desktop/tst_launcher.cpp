#include "BusDaemon.h"
#include "LauncherRecorder.h"
#include "UDesktopBus.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

TEST_F(DesktopBus, LauncherSeesEachPlainUpdate)
{
    LauncherRecorder recorder(Address());
    ASSERT_TRUE(recorder.Listen());
    const struct
    {
        double sent, seen;
        bool visible;
    } cases[] = {
        { 0.0, 0.0, true }, { 0.25, 0.25, true }, { 0.8, 0.8, true },  { 1.0, 1.0, true },
        { 1.7, 1.0, true }, { -0.5, 0.0, true },  { 0.5, 0.5, false },
    };
    for (const auto &c : cases)
        SendLauncherProgress(c.sent, c.visible);
    ASSERT_TRUE(WaitUntil([&] { return recorder.updates.size() >= int(std::size(cases)); }))
        << recorder.updates.size() << " updates seen";
    ASSERT_EQ(recorder.updates.size(), int(std::size(cases)));
    for (int i = 0; i < recorder.updates.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectWellFormed(recorder.updates[i]);
        EXPECT_DOUBLE_EQ(recorder.updates[i].Progress(), cases[i].seen);
        EXPECT_EQ(recorder.updates[i].Visible(), cases[i].visible);
    }
}

// A job's worth of updates, far more than a launcher needs: the throttle keeps a few a second,
// the latest value still arrives, and the end always goes.
TEST_F(DesktopBus, ThrottledJobUpdatesAndTheirEnd)
{
    LauncherRecorder recorder(Address());
    ASSERT_TRUE(recorder.Listen());
    const int interval = 100;
    QElapsedTimer job;
    job.start();
    {
        TLauncherProgress launcher(interval);
        for (int i = 1; i <= 1000; ++i) {
            launcher.Update(i / 1000.0);
            QCoreApplication::processEvents();
            if (i % 10 == 0)
                QThread::usleep(2000);
        }
        EXPECT_TRUE(launcher.Visible());
        // The last value goes within an interval, without a further update.
        ASSERT_TRUE(WaitUntil([&] {
            return !recorder.updates.isEmpty() && recorder.updates.back().Progress() == 1.0;
        })) << recorder.updates.size()
            << " updates seen";
        launcher.Finish();
        EXPECT_FALSE(launcher.Visible());
        ASSERT_TRUE(WaitUntil([&] { return recorder.Ended(); }));
    }
    const qint64 ran = job.elapsed();
    // Every send but the first and the end waited a full interval after the one before.
    const qint64 bound = ran / interval + 2;
    std::printf("1000 updates in %lld ms gave %lld launcher updates (bound %lld)\n",
                static_cast<long long>(ran), static_cast<long long>(recorder.updates.size()),
                static_cast<long long>(bound));
    EXPECT_LE(recorder.updates.size(), bound);
    EXPECT_GE(recorder.updates.size(), 3);
    double previous = 0;
    for (int i = 0; i < recorder.updates.size(); ++i) {
        SCOPED_TRACE(i);
        const LauncherUpdate &u = recorder.updates[i];
        ExpectWellFormed(u);
        EXPECT_EQ(u.Visible(), i + 1 < recorder.updates.size());
        EXPECT_GE(u.Progress(), previous);
        previous = u.Progress();
    }
    // Nothing comes after the end: no late timer fires.
    QTest::qWait(3 * interval);
    EXPECT_TRUE(recorder.Ended());
}

// A throttle destroyed while a job shows hides the progress; a new job after an end shows again
// at once.
TEST_F(DesktopBus, ThrottleEndsOnDestructionAndRestarts)
{
    LauncherRecorder recorder(Address());
    ASSERT_TRUE(recorder.Listen());
    {
        TLauncherProgress launcher(60000);
        launcher.Update(0.3);
        launcher.Finish();
        launcher.Update(0.1); // the next job: not held back by the first job's last send
    }
    ASSERT_TRUE(WaitUntil([&] { return recorder.updates.size() >= 4; }))
        << recorder.updates.size() << " updates seen";
    QTest::qWait(200);
    ASSERT_EQ(recorder.updates.size(), 4);
    const struct
    {
        double progress;
        bool visible;
    } expected[] = { { 0.3, true }, { 0.3, false }, { 0.1, true }, { 0.1, false } };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ExpectWellFormed(recorder.updates[i]);
        EXPECT_DOUBLE_EQ(recorder.updates[i].Progress(), expected[i].progress);
        EXPECT_EQ(recorder.updates[i].Visible(), expected[i].visible);
    }
}
