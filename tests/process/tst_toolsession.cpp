// The tool files of one run in a folder of its own inside the private tool folder: their paths,
// the prober written out and answering, and their removal with the folder.

#include "DTools.h"
#include "UToolSession.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t modeOf(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

class ToolSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        run = root.filePath(QStringLiteral("run"));
        ASSERT_TRUE(QDir().mkdir(run));
        ASSERT_EQ(::chmod(QFile::encodeName(run).constData(), 0700), 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
    }

    void TearDown() override
    {
        if (hadRuntime)
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

    QTemporaryDir root;
    QString run;
    QByteArray savedRuntime;
    bool hadRuntime = false;
};

TEST_F(ToolSession, LocateWriteTheProberAndDeleteEveryToolFile)
{
    TToolSession tools;
    EXPECT_TRUE(tools.Folder().isEmpty());
    tools.DeleteToolFiles(); // nothing located yet: nothing to do, nothing raised

    tools.Locate();
    const QString folder = tools.Folder();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1/copy-%2-[0-9]+/$")
                                       .arg(QRegularExpression::escape(run))
                                       .arg(::getpid()))
                    .match(folder)
                    .hasMatch())
        << folder.toStdString();
    EXPECT_EQ(modeOf(folder) & 07777, 0700u);
    EXPECT_TRUE(S_ISDIR(modeOf(folder)));
    EXPECT_EQ(tools.ConvertExe, folder + QStringLiteral("KWConvert.exe"));
    EXPECT_EQ(tools.PlayExe, folder + QStringLiteral("KWPlay.exe"));
    EXPECT_EQ(tools.PthreadDll, folder + QStringLiteral("pthreadGC2.dll"));
    EXPECT_EQ(tools.ProbeExe, folder + QStringLiteral("KWProbe.exe"));

    tools.ExtractProber();
    EXPECT_EQ(modeOf(tools.ProbeExe) & 07777, 0700u);
    EXPECT_EQ(readAll(tools.ProbeExe), readAll(QStringLiteral(PROBER)));
    QStringList lines;
    const TRunOutcome outcome = RunCaptured(
        QString(), { tools.ProbeExe, QStringLiteral("-version") }, &lines, TCapturedLineProc());
    EXPECT_EQ(outcome.kind, TRunOutcome::Kind::Exited);
    EXPECT_EQ(outcome.code, 0);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.first().startsWith(QLatin1String("ffprobe version ")))
        << lines.first().toStdString();

    // The other tools, and a file of the user's that must stay.
    tools.ExtractEncoder();
    tools.ExtractPlayer();
    {
        QFile dll(tools.PthreadDll);
        ASSERT_TRUE(dll.open(QIODevice::WriteOnly));
        dll.write("library");
    }
    const QString mine = run + QStringLiteral("/notes.txt");
    {
        QFile file(mine);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("mine");
    }
    for (const QString &path :
         { tools.ConvertExe, tools.PlayExe, tools.PthreadDll, tools.ProbeExe })
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();

    tools.DeleteToolFiles();
    for (const QString &path :
         { tools.ConvertExe, tools.PlayExe, tools.PthreadDll, tools.ProbeExe })
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    EXPECT_EQ(readAll(mine), QByteArray("mine"));
    EXPECT_TRUE(QDir(folder).isEmpty());
    tools.DeleteToolFiles(); // missing files are passed over

    // Written out again later, in the same folder, which goes once the session has ended.
    tools.ExtractProber();
    EXPECT_EQ(readAll(tools.ProbeExe), readAll(QStringLiteral(PROBER)));
    tools.DeleteToolFiles();
    tools = TToolSession();
    EXPECT_FALSE(QFileInfo::exists(folder)) << "the copy's folder stayed";
    EXPECT_EQ(QDir(run).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList { "notes.txt" });
}

TEST_F(ToolSession, EachSessionHasAFolderOfItsOwn)
{
    TToolSession first, second;
    first.Locate();
    second.Locate();
    EXPECT_NE(first.Folder(), second.Folder());
    for (const TToolSession *tools : { &first, &second }) {
        EXPECT_EQ(modeOf(tools->Folder()) & 07777, 0700u);
        EXPECT_EQ(QFileInfo(tools->ConvertExe).path() + QLatin1Char('/'), tools->Folder());
        EXPECT_EQ(QFileInfo(tools->Folder().chopped(1)).path(), run);
    }
    // A copy of a session is the same copy of the program: the folder goes with the last.
    const QString secondFolder = second.Folder();
    TToolSession alias = second;
    second.DeleteToolFiles();
    second = TToolSession();
    EXPECT_TRUE(QFileInfo::exists(secondFolder));
    alias = TToolSession();
    EXPECT_TRUE(QFileInfo::exists(first.Folder()));
    EXPECT_FALSE(QFileInfo::exists(secondFolder));
    // A folder that still holds something stays for the next start to clear.
    const QString firstFolder = first.Folder();
    QFile kept(firstFolder + QStringLiteral("partial-1"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    first = TToolSession();
    EXPECT_TRUE(QFileInfo::exists(firstFolder));
}

// A link put in place of the copy's folder is never written through.
TEST_F(ToolSession, ALinkInPlaceOfTheFolderIsNotFollowed)
{
    TToolSession tools;
    tools.Locate();
    const QString folder = tools.Folder();
    ASSERT_TRUE(QDir().rmdir(folder));
    const QString elsewhere = root.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkdir(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, folder.chopped(1)));
    EXPECT_THROW(tools.ExtractProber(), ERunTimeError);
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    // Taken away, it is not made again behind the user's back either: the writing says so.
    ASSERT_TRUE(QFile::remove(folder.chopped(1)));
    EXPECT_THROW(tools.ExtractProber(), ERunTimeError);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

} // namespace
