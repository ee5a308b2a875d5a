// The tool files of one run in a private tool folder: their paths, the prober written out and
// answering, and their removal.

#include "DTools.h"
#include "UToolSession.h"

#include <QDir>
#include <QFile>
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
    const QString folder = run + QLatin1Char('/');
    EXPECT_EQ(tools.Folder(), folder);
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
    const QString mine = folder + QStringLiteral("notes.txt");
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
    EXPECT_TRUE(QDir(run).exists());
    tools.DeleteToolFiles(); // missing files are passed over
    EXPECT_EQ(QDir(run).entryList(QDir::Files | QDir::Hidden), QStringList { "notes.txt" });
}

} // namespace
