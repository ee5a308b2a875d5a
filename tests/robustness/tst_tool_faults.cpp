// A tool folder that cannot take the encoder (no right to write, no room, not private): the job
// says so in the run-time error box, leaves no half-written file and the window goes on.
#include "RobustnessSupport.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <sys/mount.h>

namespace {

class ToolFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!user.Failure().empty())
            GTEST_SKIP() << user.Failure();
        dir = std::make_unique<QTemporaryDir>();
        env = std::make_unique<PrivateEnvironment>();
        ASSERT_TRUE(dir->isValid());
        input = dir->filePath("entrée.avi");
        PutFile(input, "precious");
    }
    void TearDown() override
    {
        windows.reset();
        SetFakeBehaviour({});
        env.reset();
        dir.reset();
        qunsetenv("TMPDIR");
        EXPECT_EQ(CountZombieChildren(), 0);
    }

    // One conversion that must fail while the encoder is written out.
    void ExpectExtractionFailure(const QString &toolDir)
    {
        BoxWatcher boxes;
        EXPECT_FALSE(windows->Convert(input, dir->filePath("sortie.flv")))
            << "a job started without its encoder";
        ASSERT_EQ(boxes.Boxes().size(), 1u) << boxes.Texts().join("; ").toStdString();
        EXPECT_EQ(boxes.Boxes()[0].caption, QCoreApplication::applicationName());
        EXPECT_TRUE(boxes.Boxes()[0].text.startsWith("Impossible de créer le fichier "))
            << boxes.Boxes()[0].text.toStdString();
        EXPECT_EQ(windows->Ui().lbStatus->text(), "Prêt.");
        EXPECT_EQ(windows->Ui().ProgressBar->value(), 0);
        EXPECT_EQ(windows->IdleFaceFailure(), "");
        // The copy's own folder may stay (it is held for the copy's life), but empty.
        const QString own = QFileInfo(windows->form->Tools.Folder().chopped(1)).fileName();
        QStringList left
            = QDir(toolDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (left.removeAll(own) > 0)
            left += QDir(toolDir + '/' + own)
                        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        EXPECT_EQ(left, QStringList()) << "a part of the encoder was left in the tool folder";
        EXPECT_EQ(FileBytes(input), "precious");
        EXPECT_FALSE(QFile::exists(dir->filePath("sortie.flv")));
    }

    // The copy's tools go in a folder of its own directly inside the private tool folder.
    void ExpectToolsIn(const QString &toolDir) const
    {
        const QString own = windows->form->Tools.Folder();
        ASSERT_TRUE(own.endsWith('/')) << own.toStdString();
        EXPECT_EQ(QFileInfo(own.chopped(1)).path() + '/', toolDir + '/');
        EXPECT_EQ(windows->form->Tools.ConvertExe, own + "KWConvert.exe");
    }

    // The tool folder of a user whose runtime folder is not usable: <TMPDIR>/movarin-<uid>.
    QString FallbackToolDir()
    {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir->filePath("not-private")));
        qputenv("TMPDIR", QFile::encodeName(dir->path()));
        return dir->filePath(QStringLiteral("movarin-%1").arg(geteuid()));
    }

    OrdinaryUser user; // first in, last out
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<PrivateEnvironment> env;
    std::unique_ptr<Windows> windows;
    QString input;
};

} // namespace

TEST_F(ToolFolder, WithoutTheRightToWriteTheJobFailsAndGoesOnOnceWritable)
{
    const QString tools = FallbackToolDir();
    ASSERT_EQ(mkdir(QFile::encodeName(tools).constData(), 0500), 0);
    windows = std::make_unique<Windows>();
    ASSERT_NO_FATAL_FAILURE(ExpectToolsIn(tools));
    ExpectExtractionFailure(tools);

    // The same window converts once the folder can be written again.
    ASSERT_EQ(chmod(QFile::encodeName(tools).constData(), 0700), 0);
    // The stand-ins go in the copy's folder, which the session makes with its first tool.
    ASSERT_NO_THROW(windows->form->Tools.ExtractProber());
    windows->UseFakeEncoder();
    SetFakeBehaviour({ "frame=1 size=1kB\\r" });
    BoxWatcher boxes;
    ASSERT_TRUE(windows->Convert(input, dir->filePath("sortie.flv")));
    EXPECT_TRUE(boxes.Boxes().empty()) << boxes.Texts().join("; ").toStdString();
    EXPECT_TRUE(IsDoneStatus(windows->Ui().lbStatus->text()))
        << windows->Ui().lbStatus->text().toStdString();
}

TEST_F(ToolFolder, AFullFolderLeavesNoHalfWrittenEncoder)
{
    // A folder of 64 KiB cannot hold the encoder; only root can make one.
    const QString tools = dir->filePath("petit");
    ASSERT_TRUE(QDir().mkpath(tools));
    user.Leave(); // root again, for the mount only
    const QByteArray options
        = QStringLiteral("size=64k,mode=0700,uid=%1,gid=%1").arg(OrdinaryUser::kNobody).toUtf8();
    const bool mounted = geteuid() == 0
        && mount("tmpfs", QFile::encodeName(tools).constData(), "tmpfs", 0, options.constData())
            == 0;
    user.Enter();
    if (!mounted)
        GTEST_SKIP() << "mounting a small tmpfs needs root (the tool folder size is then "
                        "covered by the file size limit in the main window tests)";
    const auto unmount = qScopeGuard([&] {
        windows.reset();
        user.Leave();
        EXPECT_EQ(umount2(QFile::encodeName(tools).constData(), MNT_DETACH), 0);
        user.Enter();
    });
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tools));
    windows = std::make_unique<Windows>();
    ASSERT_NO_FATAL_FAILURE(ExpectToolsIn(tools));
    ExpectExtractionFailure(tools);
}

TEST_F(ToolFolder, AFolderThatIsNotPrivateIsRefusedAtCreation)
{
    const QString tools = FallbackToolDir();
    const QString elsewhere = dir->filePath("ailleurs");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, tools)); // a link in place of the folder
    {
        BoxWatcher boxes;
        windows = std::make_unique<Windows>();
        EXPECT_EQ(boxes.Texts(), QStringList { "Dossier temporaire non sûr : " + tools });
    }
    BoxWatcher boxes;
    EXPECT_FALSE(windows->Convert(input, dir->filePath("sortie.flv")))
        << "a job started without its encoder";
    ASSERT_EQ(boxes.Boxes().size(), 1u) << boxes.Texts().join("; ").toStdString();
    EXPECT_EQ(boxes.Boxes()[0].caption, QCoreApplication::applicationName());
    EXPECT_EQ(windows->Ui().lbStatus->text(), "Prêt.");
    EXPECT_EQ(windows->IdleFaceFailure(), "");
    EXPECT_TRUE(QDir(elsewhere).isEmpty()) << "the encoder was written through the link";
    EXPECT_EQ(FileBytes(input), "precious");
}
