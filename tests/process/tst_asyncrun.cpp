// The runner beside the event loop against real children: the same lines as the blocking
// runner, how the child ended, signals, a flood that must not starve the loop, and no child
// left behind however the run is left.

#include "ChildSupport.h"
#include "DTools.h"
#include "ProcessTable.h"
#include "UAsyncRun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString Writer = QStringLiteral(PROC_WRITER);
const QString Sleeper = QStringLiteral(PROC_SLEEPER);

// Every bounded wait of these tests: far beyond what any of their children takes.
constexpr int WaitMs = 15000;

QStringList writerArgs(const QStringList &actions)
{
    return QStringList { Writer } + actions;
}

// A shell that prints its pid, closes its output and error and then becomes what follows:
// the output ends while the process goes on.
QStringList closesOutputThen(const QString &rest, const QStringList &extra = {})
{
    return QStringList { QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                         QStringLiteral("echo pid:$$; exec >&- 2>&-; ") + rest }
    + extra;
}

// What one run reported, in order.
struct TAsyncRecord
{
    QStringList lines;
    int finishedCount = 0;
    TRunOutcome outcome;
    qsizetype linesAtFinish = -1;

    explicit TAsyncRecord(TAsyncRun &run)
    {
        QObject::connect(&run, &TAsyncRun::Line, &run,
                         [this](const QString &line) { lines.append(line); });
        QObject::connect(&run, &TAsyncRun::Finished, &run, [this](const TRunOutcome &o) {
            ++finishedCount;
            outcome = o;
            linesAtFinish = lines.size();
        });
    }
};

// True once Finished has come, waiting a bounded time for it.
bool waitFinished(QSignalSpy &finished, int ms = WaitMs)
{
    return finished.count() > 0 || finished.wait(ms);
}

// The pid a child announced with a "pid:<n>" line, 0 until then.
pid_t announcedPid(const QStringList &lines)
{
    for (const QString &line : lines)
        if (line.startsWith(QLatin1String("pid:")))
            return line.mid(4).toInt();
    return 0;
}

bool waitAnnouncedPid(const TAsyncRecord &record)
{
    return QTest::qWaitFor([&] { return announcedPid(record.lines) > 0; }, WaitMs);
}

class AsyncRun : public ::testing::Test
{
protected:
    void SetUp() override { descriptorsBefore = OpenDescriptorCount(); }
    // Whatever a test did, no child is left, running or zombie, and no descriptor of a run.
    void TearDown() override
    {
        EXPECT_TRUE(noChildLeft());
        // Notifiers are removed later by the loop: let it run once.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(OpenDescriptorCount(), descriptorsBefore);
    }
    int descriptorsBefore = 0;
};

// One table of outputs, fed to both runners: both must cut the same lines.
struct TSplitCase
{
    const char *name;
    QStringList actions;
    QStringList lines;
};

class SameLinesAsBlocking : public AsyncRun, public ::testing::WithParamInterface<TSplitCase>
{
};

TEST_P(SameLinesAsBlocking, BothRunnersCutTheSameLines)
{
    const TSplitCase &c = GetParam();

    QStringList blockingLines;
    TBoundedRun bounded;
    const TRunOutcome blocking = RunCaptured(QString(), writerArgs(c.actions), &blockingLines,
                                             TCapturedLineProc(), bounded.hooks());

    TAsyncRun run;
    TAsyncRecord record(run);
    QSignalSpy finished(&run, &TAsyncRun::Finished);
    ASSERT_TRUE(run.Start(QString(), writerArgs(c.actions)));
    ASSERT_TRUE(waitFinished(finished));
    QTest::qWait(20); // nothing may follow Finished

    EXPECT_EQ(blocking.kind, TRunOutcome::Kind::Exited);
    EXPECT_EQ(blocking.code, 0);
    EXPECT_EQ(blockingLines, c.lines);
    EXPECT_EQ(record.lines, c.lines);
    EXPECT_EQ(record.finishedCount, 1);
    EXPECT_EQ(record.linesAtFinish, record.lines.size());
    EXPECT_EQ(record.outcome.kind, TRunOutcome::Kind::Exited);
    EXPECT_EQ(record.outcome.code, 0);
    EXPECT_EQ(run.Outcome().kind, TRunOutcome::Kind::Exited);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SameLinesAsBlocking,
    ::testing::Values(
        TSplitCase { "NothingPrinted", {}, {} },
        TSplitCase { "LineFeeds", { "out:a\nb\n" }, { "a", "b" } },
        TSplitCase { "CarriageReturns", { "hex:310d320d330d" }, { "1", "2", "3" } },
        TSplitCase { "CrLfIsTwoEnds", { "hex:610d0a62" }, { "a", "", "b" } },
        TSplitCase { "LastLineWithoutEnd", { "out:a\nlast" }, { "a", "last" } },
        TSplitCase { "EmptyLines", { "hex:0a0d0a" }, { "", "", "" } },
        TSplitCase { "ZeroBytesAddNothing", { "hex:6100620a000a" }, { "ab", "" } },
        TSplitCase { "TrailingZeroByteIsNoLine", { "hex:610a00" }, { "a" } },
        TSplitCase { "ErrorAndOutputInterleaved",
                     { "out:1\n", "err:2\n", "out:3\n", "err:4" },
                     { "1", "2", "3", "4" } },
        TSplitCase { "Utf8Accents",
                     { QStringLiteral("out:Déjà vu – ça\n"), "hex:c3a9c3a00d" },
                     { QStringLiteral("Déjà vu – ça"), QStringLiteral("éà") } },
        // The child pauses between writes, so each part comes in a read of its own.
        TSplitCase {
            "CrEndsOneReadLfStartsTheNext", { "out:a\r", "wait:50", "out:\nb" }, { "a", "", "b" } },
        TSplitCase { "Utf8CharactersCutBetweenWrites",
                     { "hex:c3", "wait:50", "hex:a90a", "hex:f09f", "wait:50", "hex:98800d" },
                     { QStringLiteral("é"), QStringLiteral("😀") } },
        TSplitCase { "ZeroByteAloneInARead",
                     { "out:a", "wait:50", "hex:00", "wait:50", "out:b\n" },
                     { "ab" } },
        // Longer than what one wake of the loop reads.
        TSplitCase { "LineLongerThanManyReads",
                     { "repeat:300000:x", "wait:50", "repeat:70000:y", "out:\n" },
                     { QString(300000, QLatin1Char('x')) + QString(70000, QLatin1Char('y')) } },
        TSplitCase { "Utf8CharacterAtAFullPipe",
                     { "repeat:65535:x", "hex:e282ac0a" },
                     { QString(65535, QLatin1Char('x')) + QStringLiteral("€") } }),
    [](const ::testing::TestParamInfo<TSplitCase> &info) { return std::string(info.param.name); });

TEST_F(AsyncRun, FinishedSaysHowTheChildEnded)
{
    const struct
    {
        QStringList actions;
        TRunOutcome::Kind kind;
        int code;
    } cases[] = {
        { { "exit:0" }, TRunOutcome::Kind::Exited, 0 },
        { { "out:last words\n", "exit:3" }, TRunOutcome::Kind::Exited, 3 },
        { { "exit:255" }, TRunOutcome::Kind::Exited, 255 },
        { { "signal:9" }, TRunOutcome::Kind::Signaled, SIGKILL },
        { { "signal:11" }, TRunOutcome::Kind::Signaled, SIGSEGV },
    };
    for (const auto &c : cases) {
        const std::string what = c.actions.join(' ').toStdString();
        TAsyncRun run;
        TAsyncRecord record(run);
        QSignalSpy finished(&run, &TAsyncRun::Finished);
        ASSERT_TRUE(run.Start(QString(), writerArgs(c.actions))) << what;
        ASSERT_TRUE(waitFinished(finished)) << what;
        EXPECT_EQ(record.outcome.kind, c.kind) << what;
        EXPECT_EQ(record.outcome.code, c.code) << what;
        EXPECT_EQ(run.Outcome().kind, c.kind) << what;
        EXPECT_EQ(run.Outcome().code, c.code) << what;
        EXPECT_EQ(run.Pid(), 0) << what;
        EXPECT_FALSE(run.IsRunning()) << what;
    }
}

TEST_F(AsyncRun, RunsInTheGivenFolderOrOurs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct
    {
        QString workDir;
        QString expected;
    } cases[] = {
        { dir.path(), QFileInfo(dir.path()).canonicalFilePath() },
        { QString(), QFileInfo(QDir::currentPath()).canonicalFilePath() },
    };
    for (const auto &c : cases) {
        TAsyncRun run;
        TAsyncRecord record(run);
        QSignalSpy finished(&run, &TAsyncRun::Finished);
        ASSERT_TRUE(run.Start(c.workDir, writerArgs({ "pwd" })));
        ASSERT_TRUE(waitFinished(finished));
        EXPECT_EQ(record.lines, QStringList { c.expected }) << c.workDir.toStdString();
    }
}

TEST_F(AsyncRun, ProgramThatCannotStartGivesTheErrnoAndEmitsNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plainFile = dir.filePath(QStringLiteral("not-a-program"));
    {
        QFile file(plainFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho should not run\n");
    }
    ASSERT_TRUE(QFile::setPermissions(plainFile, QFile::ReadOwner | QFile::WriteOwner));

    const struct
    {
        QString workDir;
        QStringList argv;
        int error;
    } cases[] = {
        { QString(), { dir.filePath(QStringLiteral("missing")), "out:x\n" }, ENOENT },
        { QString(), { plainFile }, EACCES },
        { QString(), { dir.path() }, EACCES },
        { dir.filePath(QStringLiteral("no-such-folder")), { Writer, "out:x\n" }, ENOENT },
        { QString(), {}, ENOENT },
    };
    for (const auto &c : cases) {
        const std::string what = c.argv.join(' ').toStdString();
        TAsyncRun run;
        QSignalSpy lines(&run, &TAsyncRun::Line);
        QSignalSpy finished(&run, &TAsyncRun::Finished);
        EXPECT_FALSE(run.Start(c.workDir, c.argv)) << what;
        EXPECT_EQ(run.Outcome().kind, TRunOutcome::Kind::NotStarted) << what;
        EXPECT_EQ(run.Outcome().code, c.error) << what;
        EXPECT_EQ(run.Pid(), 0) << what;
        EXPECT_FALSE(run.Signal(SIGTERM)) << what;
        EXPECT_FALSE(finished.wait(100)) << what;
        EXPECT_EQ(lines.count(), 0) << what;
        EXPECT_TRUE(noChildLeft()) << what;
    }
}

TEST_F(AsyncRun, PidIsTheRunningProgramFromStart)
{
    TAsyncRun run;
    TAsyncRecord record(run);
    QSignalSpy finished(&run, &TAsyncRun::Finished);
    ASSERT_TRUE(run.Start(QString(), writerArgs({ "pid", "sleep" })));
    const pid_t pid = run.Pid();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(run.IsRunning());
    // Start returns once the program itself runs, not a copy of the test.
    EXPECT_TRUE(runsProgram(pid, Writer));
    ASSERT_TRUE(waitAnnouncedPid(record));
    EXPECT_EQ(announcedPid(record.lines), pid);
    EXPECT_TRUE(run.Signal(SIGKILL));
    ASSERT_TRUE(waitFinished(finished));
}

TEST_F(AsyncRun, SecondStartIsRefusedAndLeavesTheFirstRunAlone)
{
    TAsyncRun run;
    TAsyncRecord record(run);
    QSignalSpy finished(&run, &TAsyncRun::Finished);
    ASSERT_TRUE(run.Start(QString(), writerArgs({ "pid", "sleep" })));
    const pid_t first = run.Pid();
    ASSERT_TRUE(waitAnnouncedPid(record));
    EXPECT_FALSE(run.Start(QString(), writerArgs({ "out:second\n", "exit:4" })));
    EXPECT_EQ(run.Pid(), first);
    EXPECT_TRUE(run.Signal(SIGTERM));
    ASSERT_TRUE(waitFinished(finished));
    QTest::qWait(50);
    EXPECT_EQ(record.lines, QStringList { QStringLiteral("pid:%1").arg(first) });
    EXPECT_EQ(record.finishedCount, 1);
    EXPECT_EQ(record.outcome.kind, TRunOutcome::Kind::Signaled);
    EXPECT_EQ(record.outcome.code, SIGTERM);
}

class SignalReaches : public AsyncRun, public ::testing::WithParamInterface<int>
{
};

TEST_P(SignalReaches, TheRunningChildAndNeverTheReapedNumber)
{
    const int signal = GetParam();
    TAsyncRun run;
    TAsyncRecord record(run);
    QSignalSpy finished(&run, &TAsyncRun::Finished);
    ASSERT_TRUE(run.Start(QString(), writerArgs({ "pid", "sleep" })));
    ASSERT_TRUE(waitAnnouncedPid(record));
    const pid_t pid = run.Pid();
    EXPECT_EQ(announcedPid(record.lines), pid);
    EXPECT_TRUE(run.Signal(signal));
    ASSERT_TRUE(waitFinished(finished));
    EXPECT_EQ(record.outcome.kind, TRunOutcome::Kind::Signaled);
    EXPECT_EQ(record.outcome.code, signal);
    // Reaped: the number may be someone else's now.
    EXPECT_EQ(run.Pid(), 0);
    EXPECT_FALSE(run.IsRunning());
    EXPECT_FALSE(run.Signal(SIGTERM));
    EXPECT_FALSE(run.Signal(0));
}

INSTANTIATE_TEST_SUITE_P(Table, SignalReaches, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

TEST_F(AsyncRun, TheLoopRunsDuringAFloodOfLines)
{
    // Two million line ends in one write: the pipe is never empty until the end.
    constexpr int Lines = 2000000;
    TAsyncRun run;
    QSignalSpy finished(&run, &TAsyncRun::Finished);
    int lines = 0;
    bool ended = false;
    int ticksAmidLines = 0;
    int postedRanAtLine = -1;
    bool posted = false;
    QObject::connect(&run, &TAsyncRun::Line, &run, [&](const QString &) {
        ++lines;
        if (!posted) {
            posted = true;
            QMetaObject::invokeMethod(
                &run, [&] { postedRanAtLine = lines; }, Qt::QueuedConnection);
        }
    });
    QObject::connect(&run, &TAsyncRun::Finished, &run, [&] { ended = true; });
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (lines > 0 && !ended)
            ++ticksAmidLines;
    });
    ticker.start();

    ASSERT_TRUE(run.Start(QString(), writerArgs({ QStringLiteral("repeat:%1:\n").arg(Lines) })));
    ASSERT_TRUE(waitFinished(finished, 60000));
    ticker.stop();

    EXPECT_EQ(lines, Lines);
    EXPECT_EQ(run.Outcome().kind, TRunOutcome::Kind::Exited);
    EXPECT_GT(ticksAmidLines, 0);
    EXPECT_GT(postedRanAtLine, 0);
    EXPECT_LT(postedRanAtLine, Lines);
    std::printf("flood: %d zero-interval ticks and a posted call after line %d of %d\n",
                ticksAmidLines, postedRanAtLine, Lines);
}

TEST_F(AsyncRun, ChildThatClosesItsOutputIsReapedOnlyOnceItHasEnded)
{
    // Still running with no output: Finished must wait for it, and a signal still reaches it.
    {
        TAsyncRun run;
        TAsyncRecord record(run);
        QSignalSpy finished(&run, &TAsyncRun::Finished);
        ASSERT_TRUE(
            run.Start(QString(), closesOutputThen(QStringLiteral("exec \"$0\""), { Sleeper })));
        ASSERT_TRUE(waitAnnouncedPid(record));
        const pid_t pid = run.Pid();
        EXPECT_EQ(announcedPid(record.lines), pid);
        ASSERT_TRUE(QTest::qWaitFor([&] { return runsProgram(pid, Sleeper); }, WaitMs));
        EXPECT_FALSE(finished.wait(300)); // the output has ended, the child has not
        EXPECT_EQ(run.Pid(), pid);
        EXPECT_TRUE(run.IsRunning());
        EXPECT_TRUE(runsProgram(pid, Sleeper));
        EXPECT_TRUE(run.Signal(SIGTERM));
        ASSERT_TRUE(waitFinished(finished));
        EXPECT_EQ(record.outcome.kind, TRunOutcome::Kind::Signaled);
        EXPECT_EQ(record.outcome.code, SIGTERM);
        EXPECT_EQ(record.lines, QStringList { QStringLiteral("pid:%1").arg(pid) });
        EXPECT_EQ(run.Pid(), 0);
    }
    // Ends on its own a while after its output: its exit status can only come from its end.
    {
        TAsyncRun run;
        TAsyncRecord record(run);
        QSignalSpy finished(&run, &TAsyncRun::Finished);
        ASSERT_TRUE(run.Start(QString(), closesOutputThen(QStringLiteral("sleep 0.3; exit 7"))));
        ASSERT_TRUE(waitFinished(finished));
        EXPECT_EQ(record.outcome.kind, TRunOutcome::Kind::Exited);
        EXPECT_EQ(record.outcome.code, 7);
        EXPECT_EQ(record.finishedCount, 1);
    }
}

// Every way a run can be left while its child still runs: the child is killed and reaped.
struct TDestroyCase
{
    const char *name;
    QStringList argv;
    QString program; // what the child runs once it has said its pid
    bool deleteFromLine; // deleteLater from the Line handler instead of a plain delete
    bool waitForPid;
};

class Destroying : public AsyncRun, public ::testing::WithParamInterface<TDestroyCase>
{
};

TEST_P(Destroying, KillsAndReapsTheChild)
{
    const TDestroyCase &c = GetParam();
    QPointer<TAsyncRun> run = new TAsyncRun;
    auto record = std::make_unique<TAsyncRecord>(*run);
    if (c.deleteFromLine)
        QObject::connect(run, &TAsyncRun::Line, run, [&](const QString &line) {
            if (line.startsWith(QLatin1String("pid:")))
                run->deleteLater();
        });
    ASSERT_TRUE(run->Start(QString(), c.argv));
    const pid_t pid = run->Pid();
    ASSERT_GT(pid, 0);
    if (c.waitForPid) {
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !run || announcedPid(record->lines) > 0; }, WaitMs));
        if (run) {
            EXPECT_EQ(announcedPid(record->lines), pid);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !run || runsProgram(pid, c.program); }, WaitMs));
    }
    if (c.deleteFromLine) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return run.isNull(); }, WaitMs));
    } else {
        record.reset();
        delete run.data();
    }
    ASSERT_TRUE(run.isNull());
    // Reaped by the destructor: neither running nor a zombie, at once.
    EXPECT_FALSE(ProcessAlive(pid));
    EXPECT_EQ(CountZombieChildren(), 0);
    EXPECT_TRUE(noChildLeft());
}

INSTANTIATE_TEST_SUITE_P(
    Table, Destroying,
    ::testing::Values(
        TDestroyCase { "RightAfterStart", { Writer, "pid", "sleep" }, Writer, false, false },
        TDestroyCase { "WhilePrinting", { Writer, "pid", "sleep" }, Writer, false, true },
        TDestroyCase { "LaterFromItsLineHandler", { Writer, "pid", "sleep" }, Writer, true, true },
        TDestroyCase { "AfterItsOutputEnded",
                       closesOutputThen(QStringLiteral("exec \"$0\""), { Sleeper }), Sleeper, false,
                       true }),
    [](const ::testing::TestParamInfo<TDestroyCase> &info) {
        return std::string(info.param.name);
    });

TEST_F(AsyncRun, ChildGetsOnlyItsStandardStreamsAndAnInputNeverWritten)
{
    // A caller that holds a descriptor without close-on-exec.
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);
    TAsyncRun run;
    TAsyncRecord record(run);
    QSignalSpy finished(&run, &TAsyncRun::Finished);
    const bool started = run.Start(QString(), writerArgs({ "fds", "stdin" }));
    ::close(leaked);
    ASSERT_TRUE(started);
    // The child blocks reading its input, which stays open and empty: only a signal ends it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return record.lines.size() >= 2; }, WaitMs));
    EXPECT_FALSE(finished.wait(200));
    EXPECT_TRUE(run.Signal(SIGKILL));
    ASSERT_TRUE(waitFinished(finished));
    EXPECT_EQ(record.lines, QStringList({ "fds:0,1,2", "stdin:fifo" }));
    EXPECT_EQ(record.outcome.kind, TRunOutcome::Kind::Signaled);
    EXPECT_EQ(record.outcome.code, SIGKILL);
}

TEST_F(AsyncRun, ChildHasDefaultSignalsAndNoneBlocked)
{
    // The caller ignores and blocks SIGTERM; the child must do neither, so it dies of its own.
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTERM, &ignore, &previous);
    sigset_t term, previousMask;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, &previousMask);
    TAsyncRun run;
    TAsyncRecord record(run);
    QSignalSpy finished(&run, &TAsyncRun::Finished);
    const bool started = run.Start(QString(), writerArgs({ "signal:15", "out:alive" }));
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    sigaction(SIGTERM, &previous, nullptr);
    ASSERT_TRUE(started);
    ASSERT_TRUE(waitFinished(finished));
    EXPECT_TRUE(record.lines.isEmpty());
    EXPECT_EQ(record.outcome.kind, TRunOutcome::Kind::Signaled);
    EXPECT_EQ(record.outcome.code, SIGTERM);
}

} // namespace
