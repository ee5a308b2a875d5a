// The captured runner against a real child that writes exactly what it is told.

#include "ChildSupport.h"
#include "DTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <stdexcept>

namespace {

const QString Writer = QStringLiteral(PROC_WRITER);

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
                     { "1", "2", "3", "4" } }),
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
        const TRunOutcome outcome = RunCaptured(c.workDir, c.argv, &list, recorder.proc());
        const std::string what = c.argv.join(' ').toStdString();
        EXPECT_EQ(outcome.kind, TRunOutcome::Kind::NotStarted) << what;
        EXPECT_EQ(outcome.code, c.error) << what;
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
