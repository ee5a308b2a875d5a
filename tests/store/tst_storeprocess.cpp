// The store shared with other running programs: separate keys per program name, writers that
// run at the same time, and file modes that refuse access.
#include "StoreTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kCannotDropRoot = 126;

struct HelperRun
{
    int status = -1;
    QString out;
};

// Runs a copy of the helper program. With unprivileged set and the tests running as root, the
// helper runs as "nobody", for whom file modes bind (root passes them by).
HelperRun RunHelper(const QString &program, const QStringList &args, bool unprivileged = false)
{
    QProcess process;
    if (unprivileged && ::geteuid() == 0) {
        process.setChildProcessModifier([] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                ::_exit(kCannotDropRoot);
        });
    }
    process.start(program, args);
    if (!process.waitForFinished(120000))
        return {};
    HelperRun run;
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    return run;
}

void ChownTree(const QString &path, uid_t uid)
{
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), uid, uid), 0) << qPrintable(path);
    if (!QFileInfo(path).isDir())
        return;
    const auto entries = QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot
                                                  | QDir::Hidden | QDir::System);
    for (const QFileInfo &entry : entries)
        ChownTree(entry.filePath(), uid);
}

class StoreProcessTest : public StoreTest
{
protected:
    // A copy of the helper inside the test's own folder, under the given file name.
    QString HelperCopy(const QString &fileName)
    {
        const QString path = m_dir.filePath(fileName);
        EXPECT_TRUE(QFile::copy(QStringLiteral(STORE_HELPER), path));
        return path;
    }

    // Makes the test's folder belong to whoever runs the helper unprivileged.
    void HandOver()
    {
        if (::geteuid() == 0)
            ChownTree(m_dir.path(), kNobody);
    }
};

TEST_F(StoreProcessTest, KeyFollowsProgramFileName)
{
    const QString copy = HelperCopy("Copie.v2.bin");
    EXPECT_EQ(RunHelper(STORE_HELPER, { "write", "SETTINGS", "FrameRate", "original" }).status, 0);
    EXPECT_EQ(RunHelper(copy, { "write", "SETTINGS", "FrameRate", "copie" }).status, 0);

    const QByteArray bytes = FileBytes();
    EXPECT_TRUE(bytes.contains("[HKEY_CURRENT_USER\\Software\\store_helper\\SETTINGS]\n"));
    EXPECT_TRUE(bytes.contains("[HKEY_CURRENT_USER\\Software\\Copie.v2\\SETTINGS]\n"));
    EXPECT_EQ(RunHelper(STORE_HELPER, { "read", "SETTINGS", "FrameRate" }).out, "original");
    EXPECT_EQ(RunHelper(copy, { "read", "SETTINGS", "FrameRate" }).out, "copie");
}

TEST_F(StoreProcessTest, WritersRunningTogetherLoseNothing)
{
    constexpr int kCount = 60;
    const QString count = QString::number(kCount);
    QProcess first;
    QProcess second;
    first.start(STORE_HELPER, { "write-many", "SETTINGS", "A", count });
    second.start(STORE_HELPER, { "write-many", "SETTINGS", "B", count });
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(second.waitForStarted());
    // This process writes too while the two others run.
    for (int i = 0; i < kCount; ++i)
        TSettingsStore("store_helper").WriteInteger("SETTINGS", "C" + QString::number(i), i);
    ASSERT_TRUE(first.waitForFinished(120000));
    ASSERT_TRUE(second.waitForFinished(120000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardOutput().constData();
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardOutput().constData();

    TSettingsStore store("store_helper");
    for (const char *prefix : { "A", "B", "C" }) {
        for (int i = 0; i < kCount; ++i) {
            const QString name = prefix + QString::number(i);
            EXPECT_EQ(store.ReadInteger("SETTINGS", name, -1), i) << qPrintable(name);
        }
    }
}

TEST_F(StoreProcessTest, ReadOnlyFileRefusesWritesAndStaysIntact)
{
    const QString helper = HelperCopy("store_helper");
    TSettingsStore("store_helper").WriteInteger("SETTINGS", "Width", 720);
    const QByteArray before = FileBytes();
    HandOver();
    ASSERT_EQ(::chmod(QFile::encodeName(TSettingsStore::FilePath()).constData(), 0400), 0);

    const HelperRun set = RunHelper(helper, { "write", "SETTINGS", "Width", "1" }, true);
    if (set.status == kCannotDropRoot)
        GTEST_SKIP() << "cannot run the helper without root rights";
    EXPECT_EQ(set.status, 3);
    EXPECT_EQ(set.out, QString::fromUtf8("Echec à la définition des données pour 'Width'"));
    const HelperRun create = RunHelper(helper, { "write", "NEW", "Width", "1" }, true);
    EXPECT_EQ(create.status, 3);
    EXPECT_EQ(create.out, QString::fromUtf8("Echec à la création de la clé NEW"));
    // Reading still works.
    EXPECT_EQ(RunHelper(helper, { "read", "PATH", "OUT" }, true).out, "<absent>");
    EXPECT_EQ(FileBytes(), before);
}

TEST_F(StoreProcessTest, UnreadableFileIsReportedAndStaysIntact)
{
    const QString helper = HelperCopy("store_helper");
    TSettingsStore("store_helper").WriteString("SETTINGS", "FrameRate", "25");
    const QByteArray before = FileBytes();
    HandOver();
    const QByteArray path = QFile::encodeName(TSettingsStore::FilePath());
    ASSERT_EQ(::chmod(path.constData(), 0), 0);

    const QString expected
        = QStringLiteral("Fichier de réglages illisible : ") + TSettingsStore::FilePath();
    const HelperRun read = RunHelper(helper, { "read", "SETTINGS", "FrameRate" }, true);
    const HelperRun write = RunHelper(helper, { "write", "SETTINGS", "FrameRate", "30" }, true);
    ASSERT_EQ(::chmod(path.constData(), 0600), 0);
    if (read.status == kCannotDropRoot)
        GTEST_SKIP() << "cannot run the helper without root rights";
    EXPECT_EQ(read.status, 3);
    EXPECT_EQ(read.out, expected);
    EXPECT_EQ(write.status, 3);
    EXPECT_EQ(write.out, expected);
    EXPECT_EQ(FileBytes(), before);
}

} // namespace
