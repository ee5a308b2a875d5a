// The captured runner against a real child that writes exactly what it is told.

#include "ChildSupport.h"
#include "DTools.h"
#include "UProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <stdexcept>

namespace {

const QString Writer = QStringLiteral(PROC_WRITER);
const QString Sleeper = QStringLiteral(PROC_SLEEPER);
const QString Runner = QStringLiteral(PROC_RUNNER);

QStringList writerArgs(const QStringList &actions)
{
    return QStringList { Writer } + actions;
}

// Every line the procedure received, with checks that the list was handed over as designed.
struct TRecorder
{
    QStringList *expectedList = nullptr;
    QStringList lines;
    bool listInOrder = true;

    TCapturedLineProc proc()
    {
        return [this](QStringList *list, const QString &line) {
            if (list != expectedList || (list && (list->isEmpty() || list->last() != line)))
                listInOrder = false;
            lines.append(line);
        };
    }
};

int openDescriptorCount()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
}

class Capture : public ::testing::Test
{
protected:
    // Whatever a test did, the runner has left no child behind, running or zombie.
    void TearDown() override { EXPECT_TRUE(noChildLeft()); }
};

struct TSplitCase
{
    const char *name;
    QStringList actions;
    QStringList lines;
};

class LineSplitting : public Capture, public ::testing::WithParamInterface<TSplitCase>
{
};

TEST_P(LineSplitting, DeliversEveryLineToListThenProcedure)
{
    const TSplitCase &c = GetParam();
    QStringList list;
    TRecorder recorder;
    recorder.expectedList = &list;

    const TRunOutcome outcome
        = RunCaptured(QString(), writerArgs(c.actions), &list, recorder.proc());

    EXPECT_EQ(outcome.kind, TRunOutcome::Kind::Exited);
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(recorder.lines, c.lines);
    EXPECT_EQ(list, c.lines);
    EXPECT_TRUE(recorder.listInOrder);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineSplitting,
    ::testing::Values(
        TSplitCase { "CrLfThenUnendedLetter", { "hex:610d0a62" }, { "a", "", "b" } },
        TSplitCase { "NothingPrinted", {}, {} },
        TSplitCase { "OneLetterWithoutEnd", { "out:a" }, { "a" } },
        TSplitCase { "EndedLastLineGivesNoExtra", { "hex:6162630a" }, { "abc" } },
        TSplitCase { "ZeroByteAddsNothing", { "hex:6100620a" }, { "ab" } },
        TSplitCase { "TrailingZeroByteIsNoLine", { "hex:610a00" }, { "a" } },
        TSplitCase { "EmptyLinesDelivered", { "hex:0a0d0a" }, { "", "", "" } },
        TSplitCase { "CarriageReturnProgress", { "hex:310d320d33" }, { "1", "2", "3" } },
        TSplitCase { "LongLine", { "repeat:100000:x" }, { QString(100000, QLatin1Char('x')) } },
        TSplitCase { "Utf8Accents",
                     { QStringLiteral("out:Déjà vu – ça\n"), "hex:c3a9c3a00d" },
                     { QStringLiteral("Déjà vu – ça"), QStringLiteral("éà") } },
        TSplitCase { "ErrorAndOutputInterleaved",
                     { "out:1\n", "err:2\n", "out:3\n", "err:4" },
                     { "1", "2", "3", "4" } },
        // The child pauses between writes, so each part comes in a read of its own.
        TSplitCase {
            "CrEndsOneReadLfStartsTheNext", { "out:a\r", "wait:50", "out:\nb" }, { "a", "", "b" } },
        TSplitCase { "LineLongerThanOneRead",
                     { "repeat:200000:x", "wait:50", "repeat:70000:y", "out:\n" },
                     { QString(200000, QLatin1Char('x')) + QString(70000, QLatin1Char('y')) } },
        TSplitCase { "Utf8CharactersCutBetweenReads",
                     { "hex:c3", "wait:50", "hex:a90a", "hex:f09f", "wait:50", "hex:98800d" },
                     { QStringLiteral("é"), QStringLiteral("😀") } },
        TSplitCase { "Utf8CharacterAtAFullPipe",
                     { "repeat:65535:x", "hex:e282ac0a" },
                     { QString(65535, QLatin1Char('x')) + QStringLiteral("€") } },
        TSplitCase { "ZeroByteAloneInARead",
                     { "out:a", "wait:50", "hex:00", "wait:50", "out:b\n" },
                     { "ab" } }),
    [](const ::testing::TestParamInfo<TSplitCase> &info) { return std::string(info.param.name); });

TEST_F(Capture, ProcedureAloneGetsNoList)
{
    TRecorder recorder;
    RunCaptured(QString(), writerArgs({ "out:x\ny\n" }), nullptr, recorder.proc());
    EXPECT_EQ(recorder.lines, QStringList({ "x", "y" }));
    EXPECT_TRUE(recorder.listInOrder);
}

TEST_F(Capture, ListAloneIsFilled)
{
    QStringList list { QStringLiteral("kept") };
    RunCaptured(QString(), writerArgs({ "out:x\ny" }), &list, TCapturedLineProc());
    EXPECT_EQ(list, QStringList({ "kept", "x", "y" }));
}

TEST_F(Capture, RunsInGivenOrCallersFolder)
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
        QStringList list;
        RunCaptured(c.workDir, writerArgs({ "pwd" }), &list, TCapturedLineProc());
        EXPECT_EQ(list, QStringList { c.expected }) << c.workDir.toStdString();
    }
}

TEST_F(Capture, ReportsHowTheChildEnded)
{
    const struct
    {
        QStringList actions;
        TRunOutcome::Kind kind;
        int code;
    } cases[] = {
        { { "exit:0" }, TRunOutcome::Kind::Exited, 0 },
        { { "out:last words\n", "exit:3" }, TRunOutcome::Kind::Exited, 3 },
        { { "signal:9" }, TRunOutcome::Kind::Signaled, SIGKILL },
        { { "signal:11" }, TRunOutcome::Kind::Signaled, SIGSEGV },
    };
    for (const auto &c : cases) {
        const TRunOutcome outcome
            = RunCaptured(QString(), writerArgs(c.actions), nullptr, TCapturedLineProc());
        EXPECT_EQ(outcome.kind, c.kind) << c.actions.join(' ').toStdString();
        EXPECT_EQ(outcome.code, c.code) << c.actions.join(' ').toStdString();
    }
}

TEST_F(Capture, ProgramThatCannotStartIsReportedWithoutLines)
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
        QStringList list;
        TRecorder recorder;
        recorder.expectedList = &list;
        TBoundedRun bounded;
        const TRunOutcome outcome
            = RunCaptured(c.workDir, c.argv, &list, recorder.proc(), bounded.hooks());
        const std::string what = c.argv.join(' ').toStdString();
        EXPECT_EQ(outcome.kind, TRunOutcome::Kind::NotStarted) << what;
        EXPECT_EQ(outcome.code, c.error) << what;
        EXPECT_EQ(bounded.startedCalls, 0) << what;
        EXPECT_EQ(bounded.idleCalls, 0) << what;
        EXPECT_TRUE(list.isEmpty()) << what;
        EXPECT_TRUE(recorder.lines.isEmpty()) << what;
    }
}

TEST_F(Capture, ChildStartsWithDefaultSignalsAndOnlyItsStandardStreams)
{
    // A caller that ignores and blocks SIGTERM, and holds a descriptor without close-on-exec.
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTERM, &ignore, &previous);
    sigset_t term, previousMask;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigprocmask(SIG_BLOCK, &term, &previousMask);
    const int leaked = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaked, 0);

    QStringList list;
    const TRunOutcome outcome = RunCaptured(
        QString(), writerArgs({ "fds", "signal:15", "out:alive" }), &list, TCapturedLineProc());

    ::close(leaked);
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    sigaction(SIGTERM, &previous, nullptr);

    EXPECT_EQ(list, QStringList { "fds:0,1,2" });
    EXPECT_EQ(outcome.kind, TRunOutcome::Kind::Signaled);
    EXPECT_EQ(outcome.code, SIGTERM);
}

TEST_F(Capture, InputIsAPipeThatStaysOpenAndEmpty)
{
    // The child blocks on its input: only a kill from the procedure lets it end.
    QStringList list;
    pid_t child = -1;
    const TRunOutcome outcome = RunCaptured(
        QString(), writerArgs({ "pid", "stdin" }), &list, [&](QStringList *, const QString &line) {
            if (line.startsWith(QLatin1String("pid:")))
                child = line.mid(4).toInt();
            else if (line == QLatin1String("stdin:fifo") && child > 0)
                ::kill(child, SIGKILL);
        });
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(1), QStringLiteral("stdin:fifo"));
    EXPECT_EQ(outcome.kind, TRunOutcome::Kind::Signaled);
    EXPECT_EQ(outcome.code, SIGKILL);
}

TEST_F(Capture, ExceptionFromProcedurePropagatesAndChildIsReaped)
{
    const int descriptorsBefore = openDescriptorCount();
    int calls = 0;
    EXPECT_THROW(RunCaptured(QString(), writerArgs({ "out:first\nsecond\n", "sleep" }), nullptr,
                             [&](QStringList *, const QString &) {
                                 ++calls;
                                 throw std::runtime_error("stop here");
                             }),
                 std::runtime_error);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
    // TearDown checks that no child, not even a zombie, is left.
}

TEST_F(Capture, StartedGetsTheRunningChildBeforeAnyLine)
{
    QStringList list;
    TBoundedRun bounded;
    QString exeAtStart;
    qsizetype linesAtStart = -1;
    bounded.onStarted = [&](pid_t pid) {
        exeAtStart = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        linesAtStart = list.size();
    };
    // The child says its own pid and then waits: only our kill ends it.
    const TRunOutcome outcome = RunCaptured(
        QString(), writerArgs({ "pid", "sleep" }), &list,
        [](QStringList *, const QString &line) {
            if (line.startsWith(QLatin1String("pid:")))
                KillProcess(line.mid(4).toInt());
        },
        bounded.hooks());

    EXPECT_EQ(bounded.startedCalls, 1);
    EXPECT_EQ(linesAtStart, 0);
    EXPECT_EQ(exeAtStart, QFileInfo(Writer).canonicalFilePath());
    EXPECT_EQ(list, QStringList { QStringLiteral("pid:%1").arg(bounded.child) });
    EXPECT_EQ(outcome.kind, TRunOutcome::Kind::Signaled);
    EXPECT_EQ(outcome.code, SIGKILL);
}

TEST_F(Capture, IdleIsCalledWhileTheChildIsQuiet)
{
    TBoundedRun bounded;
    int idleBeforeLine = -1;
    QStringList list;
    const TRunOutcome outcome = RunCaptured(
        QString(), writerArgs({ "wait:400", "out:late\n" }), &list,
        [&](QStringList *, const QString &) { idleBeforeLine = bounded.idleCalls; },
        bounded.hooks());
    EXPECT_EQ(list, QStringList { "late" });
    EXPECT_EQ(outcome.kind, TRunOutcome::Kind::Exited);
    EXPECT_GE(idleBeforeLine, 3);
}

TEST_F(Capture, IdleIsNotStarvedByAFloodOfLines)
{
    // A line every millisecond: the pipe is never quiet for the idle period.
    constexpr int Ticks = 300;
    TBoundedRun bounded;
    QStringList list;
    int idleAmidLines = 0;
    bounded.onIdle = [&] {
        if (!list.isEmpty() && list.size() < Ticks)
            ++idleAmidLines;
    };
    RunCaptured(QString(), writerArgs({ QStringLiteral("ticks:%1").arg(Ticks) }), &list,
                TCapturedLineProc(), bounded.hooks());
    EXPECT_EQ(list.size(), Ticks);
    EXPECT_GE(idleAmidLines, 3);
}

// Whichever of the caller's procedures throws, the child is killed and reaped and the
// exception reaches the caller.
TEST_F(Capture, ExceptionFromAHookKillsAndReapsTheChild)
{
    const struct
    {
        const char *name;
        bool throwInStarted;
        bool throwInIdle;
        bool throwInLine;
    } cases[] = {
        { "started", true, false, false },
        { "idle", false, true, false },
        { "line", false, false, true },
    };
    for (const auto &c : cases) {
        const int descriptorsBefore = openDescriptorCount();
        TBoundedRun bounded;
        int throws = 0;
        bounded.onStarted = [&](pid_t) {
            if (c.throwInStarted && ++throws)
                throw std::runtime_error("stop in started");
        };
        bounded.onIdle = [&] {
            if (c.throwInIdle && ++throws)
                throw std::runtime_error("stop in idle");
        };
        QStringList list;
        EXPECT_THROW(RunCaptured(
                         QString(), writerArgs({ "out:first\n", "sleep" }), &list,
                         [&](QStringList *, const QString &) {
                             if (c.throwInLine && ++throws)
                                 throw std::runtime_error("stop in line");
                         },
                         bounded.hooks()),
                     std::runtime_error)
            << c.name;
        EXPECT_EQ(throws, 1) << c.name;
        EXPECT_GT(bounded.child, 0) << c.name;
        EXPECT_FALSE(runsProgram(bounded.child, Writer)) << c.name;
        EXPECT_TRUE(noChildLeft()) << c.name;
        EXPECT_EQ(openDescriptorCount(), descriptorsBefore) << c.name;
    }
}

// The read end of a pipe among the descriptors opened since before: during a run, the only
// one is the run's output pipe (our end of the child's input is a write end).
int newPipeReadEnd(const QStringList &before)
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::Files | QDir::System)) {
        if (before.contains(fd))
            continue;
        if (!QFile::symLinkTarget(fds.filePath(fd)).contains(QLatin1String("pipe:")))
            continue;
        QFile info(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        const QRegularExpressionMatch flags
            = QRegularExpression(QStringLiteral("flags:\\s*([0-7]+)"))
                  .match(QString::fromLatin1(info.readAll()));
        if (flags.hasMatch() && (flags.captured(1).toInt(nullptr, 8) & O_ACCMODE) == O_RDONLY)
            return fd.toInt();
    }
    return -1;
}

TEST_F(Capture, FailedReadNamesTheSourceFileWithoutItsFolder)
{
    const QStringList before
        = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    const int descriptorsBefore = openDescriptorCount();
    // A folder put in place of the pipe makes the next read fail (EISDIR).
    const int folder = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    TBoundedRun bounded;
    bool replaced = false;
    bounded.onIdle = [&] {
        if (replaced)
            return;
        const int pipeEnd = newPipeReadEnd(before);
        replaced = pipeEnd >= 0 && ::dup3(folder, pipeEnd, O_CLOEXEC) == pipeEnd;
    };
    std::string message;
    try {
        RunCaptured(QString(), writerArgs({ "sleep" }), nullptr, TCapturedLineProc(),
                    bounded.hooks());
    } catch (const ERunTimeError &error) {
        message = error.what();
    }
    ::close(folder);
    EXPECT_TRUE(replaced);
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^pipe read error \\(DTools\\.cpp, ligne \\d+\\)$"))
            .match(QString::fromStdString(message))
            .hasMatch())
        << message;
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

TEST_F(Capture, ChildDiesWithTheProgramThatRunsIt)
{
    // A helper program owns the run; killing it outright must not leave its child running.
    TBoundedRun bounded;
    pid_t sleeper = -1;
    QStringList list;
    RunCaptured(
        QString(), { Runner, QStringLiteral("wait"), Sleeper }, &list,
        [&](QStringList *, const QString &line) {
            if (line.startsWith(QLatin1String("child:"))) {
                sleeper = line.mid(6).toInt();
                KillProcess(bounded.child);
            }
        },
        bounded.hooks());
    ASSERT_GT(sleeper, 0) << list.join(' ').toStdString();
    const bool stopped = stopsRunning(sleeper, Sleeper, std::chrono::seconds(5));
    if (!stopped)
        KillProcess(sleeper);
    EXPECT_TRUE(stopped);
}

TEST_F(Capture, ProcedureMayRunAnotherChild)
{
    QStringList outer;
    QStringList inner;
    TRunOutcome innerOutcome;
    const TRunOutcome outerOutcome
        = RunCaptured(QString(), writerArgs({ "out:one\ntwo\n", "exit:4" }), &outer,
                      [&](QStringList *, const QString &line) {
                          if (line == QLatin1String("one"))
                              innerOutcome
                                  = RunCaptured(QString(), writerArgs({ "out:inner", "exit:5" }),
                                                &inner, TCapturedLineProc());
                      });
    EXPECT_EQ(outer, QStringList({ "one", "two" }));
    EXPECT_EQ(inner, QStringList { "inner" });
    EXPECT_EQ(outerOutcome.code, 4);
    EXPECT_EQ(innerOutcome.code, 5);
}

} // namespace
