// Ending processes by executable name, with real processes started under chosen names.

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
#include <vector>

namespace {

// These macros must expand to string literals, since QStringLiteral takes nothing else.
const QString Sleeper = QStringLiteral(PROC_SLEEPER);
const QString Writer = QStringLiteral(PROC_WRITER);
const QString Runner = QStringLiteral(PROC_RUNNER);

// Each test gets its own temporary folder, so the names under which programs run come from the
// test and the copies go with the folder.
class KillByName : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A copy of program in the test's folder under the given file name.
    QString copyAs(const QString &program, const QString &name)
    {
        const QString copy = dir.filePath(name);
        // QFile::copy never overwrites, so a name can be used once per test. Two names that differ
        // only in case need a file system that tells them apart.
        EXPECT_TRUE(QFile::copy(program, copy));
        EXPECT_TRUE(
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        return copy;
    }

    QTemporaryDir dir;
};

// A child that KillProcessByName passed over still runs: our own SIGTERM is what ends it.
// (A SIGKILL sent earlier would win over the later SIGTERM.)
void expectSurvived(pid_t pid, const char *what)
{
    ::kill(pid, SIGTERM);
    const int status = waitChild(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << what;
}

// Sends no signal itself, so a SIGKILL in the status comes from the call made before it. The wait
// also reaps the child.
void expectKilled(pid_t pid, const char *what)
{
    const int status = waitChild(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << what;
}

// Looks only in the table as last filled. The pointer goes into ProcTable itself, so it is good
// only until the table is next refilled; a process that is not listed gives null.
const TProcRecord *findRecord(pid_t pid)
{
    for (const TProcRecord &record : ProcTable) {
        if (record.ID == static_cast<quint32>(pid))
            return &record;
    }
    return nullptr;
}

TEST_F(KillByName, EndsExactlyTheSameNameInAnyCase)
{
    // The near misses put extra text before the name, put extra text after it, or cut its last
    // letter, so a prefix, suffix or substring match would end a process that must live.
    const struct
    {
        const char *name;
        bool ends;
    } cases[] = {
        { "KWConvert.exe", true },      { "kwconvert.EXE", true }, { "xKWConvert.exe", false },
        { "KWConvert.exe.bak", false }, { "KWConvert.ex", false },
    };
    // All five run before the single call, so one pass has to tell them apart. The order of pids
    // follows cases, which lets the loop below pair them by index.
    std::vector<pid_t> pids;
    for (const auto &c : cases) {
        pids.push_back(startChild(copyAs(Sleeper, QString::fromLatin1(c.name))));
        ASSERT_GT(pids.back(), 0) << c.name;
    }

    // Only the file name counts, not the folder it is given in.
    KillProcessByName(QStringLiteral("/opt/elsewhere/KWConvert.exe"));

    for (std::size_t i = 0; i < pids.size(); ++i) {
        if (cases[i].ends)
            expectKilled(pids[i], cases[i].name);
        else
            expectSurvived(pids[i], cases[i].name);
    }
}

TEST_F(KillByName, RunningProgramWhoseFileWasDeletedStillMatches)
{
    const QString copy = copyAs(Sleeper, QStringLiteral("KWConvert.exe"));
    const pid_t pid = startChild(copy);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(QFile::remove(copy));

    // Linux adds " (deleted)" to the /proc exe link of a program whose file is gone, yet the
    // record must carry the bare name. The snapshot is taken apart from the kill so that the name
    // can be checked while the process still runs.
    TakeProcessSnapshot();
    const TProcRecord *record = findRecord(pid);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->Name, QStringLiteral("KWConvert.exe"));

    KillProcessByName(copy);
    expectKilled(pid, "deleted KWConvert.exe");
}

// A trailing slash, an empty string and the root all give an empty file name. The first names the
// very folder the child runs from, so matching by folder would show up here.
TEST_F(KillByName, PathWithoutFileNameEndsNothing)
{
    const pid_t pid = startChild(copyAs(Sleeper, QStringLiteral("KWConvert.exe")));
    ASSERT_GT(pid, 0);
    KillProcessByName(dir.path() + QLatin1Char('/'));
    KillProcessByName(QString());
    KillProcessByName(QStringLiteral("/"));
    expectSurvived(pid, "KWConvert.exe after folder paths");
}

TEST_F(KillByName, SnapshotNamesProcessesAndForgetsOldEntries)
{
    // Stale names from an earlier, larger table must not survive the next snapshot.
    ProcTable.assign(100000, TProcRecord { QStringLiteral("ghost"), 1, QStringLiteral("/ghost") });
    // The name has a space and 17 characters. Linux keeps only 15 in a process's short name, so
    // the full name cannot have come from there.
    const pid_t pid = startChild(copyAs(Sleeper, QStringLiteral("Movarin Probe.bin")));
    ASSERT_GT(pid, 0);

    TakeProcessSnapshot();

    const TProcRecord *child = findRecord(pid);
    const TProcRecord *self = findRecord(::getpid());
    ASSERT_NE(child, nullptr);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(child->Name, QStringLiteral("Movarin Probe.bin"));
    // The expected name is read from the running process, so the test does not depend on what its
    // own executable is called.
    EXPECT_EQ(self->Name,
              QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).fileName());
    for (const TProcRecord &record : ProcTable)
        EXPECT_NE(record.Name, QStringLiteral("ghost"));
    EXPECT_LT(ProcTable.size(), 100000u);
    expectSurvived(pid, "probe");
}

TEST_F(KillByName, ExaminesMoreThanAThousandProcesses)
{
    // Folders in /proc whose names are all digits are processes; the others, such as "sys", are
    // filtered out.
    const auto runningCount = [] {
        return QDir(QStringLiteral("/proc"))
            .entryList(QStringList {}, QDir::Dirs | QDir::NoDotAndDotDot)
            .filter(QRegularExpression(QStringLiteral("^[0-9]+$")))
            .size();
    };
    std::vector<pid_t> fillers;
    // Starts batches of 100 until the count passes 1050: from 200 processes, eight batches give
    // 1000 and a ninth gives 1100. The margin over the 1000 checked below allows for unrelated
    // processes that end meanwhile.
    while (runningCount() <= 1050) {
        for (int i = 0; i < 100; ++i) {
            fillers.push_back(startChild(Sleeper));
            ASSERT_GT(fillers.back(), 0);
        }
    }
    // Started last, so it comes late in the listing.
    const pid_t target = startChild(copyAs(Sleeper, QStringLiteral("KWConvert.exe")));
    ASSERT_GT(target, 0);

    KillProcessByName(QStringLiteral("KWConvert.exe"));

    // No snapshot is taken in this test, so this reads the table as KillProcessByName left it.
    EXPECT_GT(ProcTable.size(), 1000u);
    expectKilled(target, "KWConvert.exe among many");
    // All are signalled before the first wait, so they end side by side and not one after another.
    for (const pid_t pid : fillers)
        ::kill(pid, SIGTERM);
    for (const pid_t pid : fillers)
        waitChild(pid);
}

TEST_F(KillByName, LineProcedureMayEndTheChildBeingRead)
{
    const QString encoder = copyAs(Writer, QStringLiteral("KWConvert.exe"));
    QStringList list;
    // The callback ends the child while RunCaptured is still handling its output. The line already
    // read must stay in the list, and the run must report the signal and reap the child.
    const TRunOutcome outcome = RunCaptured(QString(), { encoder, "out:ready\n", "sleep" }, &list,
                                            [&](QStringList *, const QString &line) {
                                                if (line == QLatin1String("ready"))
                                                    KillProcessByName(encoder);
                                            });
    EXPECT_EQ(list, QStringList { "ready" });
    EXPECT_EQ(outcome.kind, TRunOutcome::Kind::Signaled);
    EXPECT_EQ(outcome.code, SIGKILL);
    EXPECT_TRUE(noChildLeft());
}

// Another copy's encoder is the child of a process whose executable is "movarin"; the parent
// stops its child's run and says how the child ended.
TEST_F(KillByName, SparesTheToolsOfAnotherRunningMovarin)
{
    const QString encoder = copyAs(Sleeper, QStringLiteral("KWConvert.exe"));
    // The parent's name has to match exactly, including case: "Movarin" does not protect its
    // child, although tool names match in any case.
    const struct
    {
        const char *parentName;
        bool spared;
    } cases[] = {
        { "movarin", true },
        { "Movarin", false },
        { "movarin-old", false },
        { "proc_runner", false },
    };
    for (const auto &c : cases) {
        QTemporaryDir parentDir;
        ASSERT_TRUE(parentDir.isValid());
        const QString parent = parentDir.filePath(QString::fromLatin1(c.parentName));
        ASSERT_TRUE(QFile::copy(Runner, parent));
        ASSERT_TRUE(QFile::setPermissions(parent, QFile::ReadOwner | QFile::ExeOwner));

        TBoundedRun bounded;
        QStringList list;
        RunCaptured(
            QString(), { parent, QStringLiteral("wait"), encoder }, &list,
            [&](QStringList *, const QString &line) {
                // The parent's first line gives its child's number after a six-character prefix,
                // so "child:4321" yields 4321 from mid(6). Other lines, such as the outcome, must
                // not trigger a kill.
                if (!line.startsWith(QLatin1String("child:")))
                    return;
                KillProcessByName(encoder);
                // A survivor is ended by our SIGTERM; a SIGKILL already sent wins over it.
                ::kill(line.mid(6).toInt(), SIGTERM);
            },
            bounded.hooks());
        ASSERT_EQ(list.size(), 2) << c.parentName << ": " << list.join(' ').toStdString();
        // The parent reports the signal that ended its child: 15 is SIGTERM, sent by this test to
        // a spared child, and 9 is SIGKILL from KillProcessByName.
        EXPECT_EQ(list.last(),
                  c.spared ? QStringLiteral("outcome:signaled:15")
                           : QStringLiteral("outcome:signaled:9"))
            << c.parentName;
    }
}

TEST_F(KillByName, MovarinStillEndsItsOwnTools)
{
    // The caller here is itself named "movarin": its own encoder is no other copy's.
    const QString encoder = copyAs(Writer, QStringLiteral("KWConvert.exe"));
    // The runner makes the kill call itself here, so caller and parent are the same process,
    // unlike in the test above where the caller is a third one.
    const QString self = copyAs(Runner, QStringLiteral("movarin"));
    TBoundedRun bounded;
    QStringList list;
    RunCaptured(QString(), { self, QStringLiteral("kill-own"), encoder, QStringLiteral("sleep") },
                &list, TCapturedLineProc(), bounded.hooks());
    ASSERT_EQ(list.size(), 2) << list.join(' ').toStdString();
    EXPECT_EQ(list.last(), QStringLiteral("outcome:signaled:9"));
}

TEST(KillProcess, EndsThatProcessOnly)
{
    // Both run the same executable, so only the process number tells them apart.
    const pid_t target = startChild(Sleeper);
    const pid_t bystander = startChild(Sleeper);
    ASSERT_GT(target, 0);
    ASSERT_GT(bystander, 0);
    KillProcess(target);
    expectKilled(target, "target");
    expectSurvived(bystander, "bystander");
}

TEST(KillProcess, PassesOverNumbersThatNameNoSingleProcess)
{
    QFile maxFile(QStringLiteral("/proc/sys/kernel/pid_max"));
    ASSERT_TRUE(maxFile.open(QIODevice::ReadOnly));
    // Linux gives out numbers below pid_max, so one above it names no process: 32768 gives 32769.
    // The file ends in a newline, hence the trim.
    const pid_t beyond = static_cast<pid_t>(maxFile.readAll().trimmed().toLong() + 1);
    // In a process group of its own, so that a signal to "my group" could reach only itself.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::setpgid(0, 0);
        // To kill(), 0 means the caller's whole process group. If it were passed on, the child
        // would die by the signal and never reach its exit code.
        KillProcess(0);
        KillProcess(beyond); // no such process
        ::_exit(7);
    }
    const int status = waitChild(child);
    // Exit code 7 shows that the child came through both calls; death by a signal would fail
    // WIFEXITED.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
}

} // namespace
