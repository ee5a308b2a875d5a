// Several copies of the program at once, each with its tool folder: a copy that starts or closes
// leaves another running copy's files, journals, encoder and player alone, and clears only what
// copies that are gone left (a copy is gone once the lock on its folder is free, whatever its
// process number says).

#include "ChildSupport.h"
#include "DTools.h"
#include "UOutputFile.h"
#include "UToolSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Sleeper = QStringLiteral(PROC_SLEEPER);

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

QString CopyOfSleeper(const QString &path)
{
    QFile::remove(path);
    EXPECT_TRUE(QFile::copy(Sleeper, path)) << path.toStdString();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Started by a child that ends at once: the program's parent is gone, as for a player left
// by a killed copy.
pid_t StartOrphan(const QString &program)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return -1;
    const pid_t middle = ::fork();
    if (middle == 0) {
        ::close(channel[0]);
        const pid_t orphan = startChild(program);
        (void)!::write(channel[1], &orphan, sizeof orphan);
        ::_exit(0);
    }
    ::close(channel[1]);
    pid_t orphan = -1;
    if (middle < 0 || ::read(channel[0], &orphan, sizeof orphan) != sizeof orphan)
        orphan = -1;
    ::close(channel[0]);
    if (middle > 0)
        waitChild(middle);
    return orphan;
}

// Waits a bounded time for a process that is not our child to stop running program.
bool Ends(pid_t pid, const QString &program)
{
    return stopsRunning(pid, program, std::chrono::seconds(5));
}

// A process number that no process has now.
qint64 GoneNumber()
{
    const pid_t child = startChild(QStringLiteral("/bin/true"));
    waitChild(child);
    return child;
}

class Copies : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        run = root.filePath(QStringLiteral("run"));
        outputs = root.filePath(QStringLiteral("films"));
        ASSERT_TRUE(QDir().mkdir(run));
        ASSERT_TRUE(QDir().mkdir(outputs));
        ASSERT_EQ(::chmod(QFile::encodeName(run).constData(), 0700), 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
    }

    void TearDown() override
    {
        for (const pid_t pid : started) {
            ::kill(pid, SIGKILL);
            waitChild(pid);
        }
        for (const pid_t pid : orphans)
            ::kill(pid, SIGKILL);
        if (hadRuntime)
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

    // A job's temporary output beside a film, with its two passes' log (as the encoder names
    // its files), named in folder's journal as the job does.
    QString Journalled(const QString &folder, const QString &film)
    {
        const QString temporary
            = TemporaryOutputPath(QDir(outputs).filePath(film), QStringLiteral("7-%1").arg(++tags));
        WriteFile(temporary, "partial");
        for (const char *ending : { "-0.log", "-0.log.mbtree" })
            WriteFile(PassLogPath(temporary) + ending, "log");
        RecordTemporaryOutput(folder, temporary);
        return temporary;
    }
    static QString PassLogOf(const QString &temporary) { return PassLogPath(temporary) + "-0.log"; }

    // What a copy that was killed leaves: a folder with its tools, a journal with its
    // temporary output, a pass log, a link to a file of the user's and a folder of its own.
    QString GoneCopy(const QString &name, QString *temporary)
    {
        const QString folder = run + QLatin1Char('/') + name;
        EXPECT_TRUE(QDir().mkdir(folder));
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        WriteFile(folder + "/KWConvert.exe", "tool");
        WriteFile(folder + "/passe-1-ab-0.log", "log");
        EXPECT_TRUE(QFile::link(userFile(), folder + "/link"));
        EXPECT_TRUE(QDir().mkpath(folder + "/sub/deeper"));
        WriteFile(folder + "/sub/deeper/file", "x");
        // The journal names the process that wrote it: this one here, as a reused number.
        *temporary = Journalled(folder, name + ".mp4");
        return folder;
    }

    QString userFile()
    {
        const QString path = root.filePath(QStringLiteral("notes.txt"));
        if (!QFile::exists(path))
            WriteFile(path, "mine");
        return path;
    }

    QTemporaryDir root;
    int tags = 0;
    QString run, outputs;
    QByteArray savedRuntime;
    bool hadRuntime = false;
    std::vector<pid_t> started, orphans;
};

// The first copy's job runs (its encoder a child of this process, its player apart from any
// copy) while a second copy starts, writes its tools out and closes.
TEST_F(Copies, ASecondCopyLeavesTheFirstCopysFilesAndToolsAlone)
{
    TToolSession first;
    first.Locate();
    first.ExtractProber();
    const pid_t encoder = startChild(CopyOfSleeper(first.ConvertExe));
    ASSERT_GT(encoder, 0);
    started.push_back(encoder);
    const pid_t player = StartOrphan(CopyOfSleeper(first.PlayExe));
    ASSERT_GT(player, 0);
    orphans.push_back(player);
    const QString temporary = Journalled(first.Folder(), "film.mp4");
    WriteFile(first.Folder() + "passe-7-x-0.log", "first pass");

    QString secondFolder;
    {
        TToolSession second;
        second.Locate();
        secondFolder = second.Folder();
        ASSERT_NE(second.Folder(), first.Folder());
        second.ClearLeftovers();
        second.ExtractProber();
        second.StopStrays();
        second.DeleteToolFiles();
    }
    EXPECT_FALSE(QFileInfo::exists(secondFolder));
    // The next start too leaves the first copy's folder whole.
    TToolSession third;
    third.Locate();
    third.ClearLeftovers();

    for (const QString &path : { first.ConvertExe, first.PlayExe, first.ProbeExe, temporary,
                                 first.Folder() + "passe-7-x-0.log" })
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    QStringList folders { QDir(first.Folder()).dirName(), QDir(third.Folder()).dirName() };
    folders.sort();
    EXPECT_EQ(QDir(run).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name), folders);
    EXPECT_TRUE(runsProgram(encoder, first.ConvertExe)) << "the first copy's encoder was stopped";
    EXPECT_TRUE(runsProgram(player, first.PlayExe)) << "the first copy's player was stopped";
    third.DeleteToolFiles();

    // The first copy still writes its tools out and stops its own when it closes.
    first.ExtractProber();
    first.StopStrays();
    const int status = waitChild(encoder);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    started.clear();
    EXPECT_TRUE(Ends(player, first.PlayExe)) << "the first copy's own player lives on";
    first.DeleteToolFiles();
    EXPECT_TRUE(QFileInfo::exists(temporary)) << "a journalled job's file is the job's";
}

TEST_F(Copies, WhatGoneCopiesLeftIsClearedARunningCopysIsKept)
{
    TToolSession running;
    running.Locate();
    WriteFile(running.ConvertExe, "tool");
    const QString runningTemporary = Journalled(running.Folder(), "running.mp4");

    QString deadTemporary, reusedTemporary;
    // A number no process has; this very process's number, its lock free (a number reused).
    const QString dead = GoneCopy(QStringLiteral("copy-%1-0").arg(GoneNumber()), &deadTemporary);
    const QString reused
        = GoneCopy(QStringLiteral("copy-%1-999").arg(::getpid()), &reusedTemporary);
    // A player of the gone copy still runs from its folder, its parent gone.
    const pid_t stray = StartOrphan(CopyOfSleeper(dead + "/KWPlay.exe"));
    ASSERT_GT(stray, 0);
    orphans.push_back(stray);
    // Not copy folders: left as they are.
    const QString others[] = { run + "/copy-notes", run + "/copy-12-ab" };
    for (const QString &other : others)
        ASSERT_TRUE(QDir().mkdir(other));

    TToolSession starting;
    starting.Locate();
    starting.ClearLeftovers();

    EXPECT_TRUE(Ends(stray, dead + "/KWPlay.exe")) << "the gone copy's player lives on";
    for (const QString &path :
         { dead, reused, deadTemporary, reusedTemporary, PassLogOf(deadTemporary),
           PassLogOf(deadTemporary) + ".mbtree", PassLogOf(reusedTemporary) })
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(PassLogOf(runningTemporary))) << "a running job's log went";
    EXPECT_EQ(QFile(userFile()).size(), 4) << "the link was followed";
    for (const QString &path : { running.ConvertExe, runningTemporary, others[0], others[1] })
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(running.Folder() + QStringLiteral("partial-%1").arg(::getpid())));

    // Once the running copy has ended without closing, its folder goes at the next start.
    const QString runningFolder = running.Folder();
    running = TToolSession();
    TToolSession next;
    next.Locate();
    next.ClearLeftovers();
    EXPECT_FALSE(QFileInfo::exists(runningFolder));
    EXPECT_FALSE(QFileInfo::exists(runningTemporary));
    EXPECT_FALSE(QFileInfo::exists(PassLogOf(runningTemporary)));
}

// What a version without copy folders wrote directly in the tool folder may belong to such a
// copy still running: it goes only when no other copy runs.
TEST_F(Copies, OlderVersionsFilesGoOnlyWhenNoOtherCopyRuns)
{
    const QStringList older = { "KWConvert.exe",  "KWPlay.exe",        "KWProbe.exe",
                                "pthreadGC2.dll", "passe-12-ab-0.log", "passe-12-ab-0.log.mbtree" };
    const auto writeOlder = [&] {
        for (const QString &name : older)
            WriteFile(run + '/' + name, "old");
    };
    writeOlder();
    TToolSession other;
    other.Locate();
    TToolSession tools;
    tools.Locate();
    tools.ClearLeftovers();
    tools.DeleteToolFiles();
    for (const QString &name : older)
        EXPECT_TRUE(QFile::exists(run + '/' + name)) << name.toStdString();

    other = TToolSession(); // that copy has ended
    tools.Locate();
    tools.ClearLeftovers();
    for (const QString &name : older)
        EXPECT_FALSE(QFile::exists(run + '/' + name)) << name.toStdString();

    writeOlder();
    tools.DeleteToolFiles(); // the last copy to close takes them too
    EXPECT_EQ(QDir(run).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList { QDir(tools.Folder()).dirName() });
}

} // namespace
