/*
 * Checks how an embedded tool is written to disk: with the bytes of the built program, open to its
 * owner alone, leaving a file already in place as it is, and raising ERunTimeError when the name
 * or the folder will not do. Each test works in a QTemporaryDir of its own, which goes with its
 * content when the test ends.
 */
#include "DTools.h"
#include "UToolFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

// A file that cannot be opened reads as empty, so a comparison of two failed reads would pass;
// hence the check that the expected content is not empty.
static QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ExtractTool, WritesTheEmbeddedProgramWithMode0700)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("KWConvert.exe");
    ExtractTool("KWConvert", target); // resource names match without regard to case
    const QByteArray expected = ReadAll(MOVARIN_ENCODER_PATH);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(ReadAll(target), expected);
    struct stat st;
    ASSERT_EQ(stat(QFile::encodeName(target).constData(), &st), 0);
    // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no leftovers

    ExtractTool("kwplay", dir.filePath("KWPlay.exe"));
    EXPECT_EQ(ReadAll(dir.filePath("KWPlay.exe")), ReadAll(MOVARIN_PLAYER_PATH));
}

TEST(ExtractTool, LeavesAnExistingFileAsItIs)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("KWConvert.exe");
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\necho mine\n");
    f.close();
    ExtractTool("KWCONVERT", target);
    EXPECT_EQ(ReadAll(target), "#!/bin/sh\necho mine\n");
}

TEST(ExtractTool, UnwritableFolderRaisesARunTimeError)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("missing-folder/KWConvert.exe");
    try {
        ExtractTool("KWConvert", target);
        FAIL() << "no error raised";
    } catch (const ERunTimeError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Impossible de créer le fichier "))
            << e.what();
    }
    // Here the folder can be written, so the error comes from the unknown name.
    EXPECT_THROW(ExtractTool("NoSuchTool", dir.filePath("x")), ERunTimeError);
    EXPECT_FALSE(QFile::exists(dir.filePath("x")));
}
