/*
 * Pins down the question asked when the disk is short of room and the refusals given before a job
 * starts. Each row of the table holds the input and output texts, the folders they are relative
 * to, and the expected refusal and resolved paths. gtest builds a fresh fixture for each row, so
 * SetUp lays out its own tree in a new temporary folder before the body calls CheckJob. Rows that
 * break two rules at once fix the order in which the rules are tried.
 */
#include "UJobChecks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// The BlanksColonAccents row spells this folder name out again, so the two must change together.
const char *const kAccented = "été: 2 vidéos";

// "@" in a case's texts stands for the fixture's folder.
QString At(const QString &root, const char *text)
{
    // Each "@" is replaced, so a case cannot have a literal one in a file name. With the root
    // /tmp/x, "@/in.mp4" becomes /tmp/x/in.mp4; an empty text stays empty.
    return QString::fromUtf8(text).replace(QLatin1Char('@'), root);
}

// Less room than the job is expected to write is asked about; room enough, or nothing known,
// asks nothing.
TEST(LowSpace, AskedOnlyWhenTheRoomIsShortOfTheExpectedSize)
{
    // The expected size comes first, then the room left, both in bytes. The text counts in decimal
    // units: 24000000 is shown as 24 Mo.
    EXPECT_EQ(LowSpaceQuestion(24000000, 12000000, QStringLiteral("/home/léa/Vidéos")),
              QStringLiteral("Il reste 12 Mo sur le disque de /home/léa/Vidéos ; la vidéo en "
                             "demande environ 24 Mo. Convertir quand même ?"));
    // A full disk is a known amount of room, so 0 must still ask, unlike the -1 below.
    EXPECT_EQ(LowSpaceQuestion(24000000, 0, QStringLiteral("/v")),
              QStringLiteral("Il reste 0 ko sur le disque de /v ; la vidéo en demande environ "
                             "24 Mo. Convertir quand même ?"));
    // Exactly enough room is enough: the question needs strictly less.
    EXPECT_EQ(LowSpaceQuestion(24000000, 24000000, QStringLiteral("/v")), QString());
    // A negative room means unknown. A bare "less than" comparison would wrongly ask here.
    EXPECT_EQ(LowSpaceQuestion(24000000, -1, QStringLiteral("/v")), QString());
    EXPECT_EQ(LowSpaceQuestion(0, 10, QStringLiteral("/v")), QString());
}

} // namespace

// Rows fill this by position, so a new or moved field means changing every row. Each text but the
// name goes through At before use.
struct CheckCase
{
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char *name;
    const char *inputText, *inputFolder;
    const char *outputText, *outputFolder;
    bool badSettings;
    // Compared even when the job is refused. An empty text stays empty instead of turning into its
    // folder, and a final slash is kept: "out/" in "@" gives "@/out/".
    const char *input, *output; // as resolved
    const char *refusal; // empty: the job may start
};

// A folder with a video, a hard link and a symbolic link to it, another file, a folder, a link to
// that folder and a folder whose name has blanks, a colon and accents.
class JobChecks : public testing::TestWithParam<CheckCase>
{
protected:
    // A failed ASSERT leaves SetUp at once, and gtest then skips the test body, so no row is
    // judged against a half-built tree.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        const QDir d(root);
        // The folders come before the files, because opening a QFile for writing does not create a
        // missing parent folder.
        ASSERT_TRUE(d.mkpath("out") && d.mkpath("sub") && d.mkpath(QString::fromUtf8(kAccented)));
        for (const QString &file :
             { QStringLiteral("in.mp4"), QStringLiteral("other.flv"),
               QString::fromUtf8(kAccented) + QString::fromUtf8("/mon film: été.mp4") }) {
            QFile f(d.filePath(file));
            // write returns the number of bytes taken, 5 for "video". The file is closed when f
            // goes out of scope at the end of each turn.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("video") == 5);
        }
        // QFile::link takes the target first and the name of the new symbolic link second.
        ASSERT_TRUE(QFile::link(d.filePath("in.mp4"), d.filePath("link.mp4")));
        ASSERT_TRUE(QFile::link(d.filePath("out"), d.filePath("dirlink")));
        // Qt only makes symbolic links here, hence the POSIX call. A hard link has no target to
        // follow, so comparing resolved paths cannot show that hard.mp4 is the input; the files
        // themselves have to be compared. The encoded names are temporaries that live until the
        // call is over.
        ASSERT_EQ(link(QFile::encodeName(d.filePath("in.mp4")).constData(),
                       QFile::encodeName(d.filePath("hard.mp4")).constData()),
                  0);
    }

    // Deletes the whole tree when the fixture is destroyed, so no TearDown is needed.
    QTemporaryDir dir;
    QString root;
};

TEST_P(JobChecks, RefusalAndResolvedPaths)
{
    const CheckCase &c = GetParam();
    TJobRequest request;
    request.inputText = At(root, c.inputText);
    request.inputFolder = At(root, c.inputFolder);
    request.outputText = At(root, c.outputText);
    request.outputFolder = At(root, c.outputFolder);
    // Only the width is spoilt. The other settings keep their defaults, which CheckJob has to
    // accept for the rows that expect no refusal.
    if (c.badSettings)
        request.settings.Width = 0;
    const TJobCheck check = CheckJob(request);
    // EXPECT rather than ASSERT, so a failing row reports the refusal and both paths together.
    EXPECT_EQ(check.refusal, At(root, c.refusal));
    EXPECT_EQ(check.input, At(root, c.input));
    EXPECT_EQ(check.output, At(root, c.output));
}

// The numbered groups follow the order of the checks, and the rows with "Before" in their name
// prove it: SameFileBeforeSettings has both a hard link to the input as output and a width of 0,
// and must get the refusal about the input. In RelativeWithDots, "./../out/x.flv" taken from
// "@/sub" climbs to "@" and gives "@/out/x.flv". A missing output folder is named with its final
// slash, without the file.
INSTANTIATE_TEST_SUITE_P(
    Table, JobChecks,
    testing::Values(
        // The job may start, also over an existing file that is not the input.
        CheckCase { "Absolute", "@/in.mp4", "", "@/out/in.flv", "", false, "@/in.mp4",
                    "@/out/in.flv", "" },
        CheckCase { "OverAnotherFile", "@/in.mp4", "", "@/other.flv", "", false, "@/in.mp4",
                    "@/other.flv", "" },
        // Relative paths go to the dialogs' folders, ".." resolved.
        CheckCase { "Relative", "in.mp4", "@", "in.flv", "@/out", false, "@/in.mp4", "@/out/in.flv",
                    "" },
        CheckCase { "RelativeWithDots", "../in.mp4", "@/sub", "./../out/x.flv", "@/sub", false,
                    "@/in.mp4", "@/out/x.flv", "" },
        CheckCase { "BlanksColonAccents", "mon film: été.mp4", "@/été: 2 vidéos",
                    "@/été: 2 vidéos/mon film: été.flv", "", false,
                    "@/été: 2 vidéos/mon film: été.mp4", "@/été: 2 vidéos/mon film: été.flv", "" },
        // 1. The input.
        CheckCase { "MissingInput", "@/absent.mp4", "", "@/out/x.flv", "", false, "@/absent.mp4",
                    "@/out/x.flv", "Absence fichier à convertir : @/absent.mp4" },
        CheckCase { "EmptyInput", "", "@", "@/out/x.flv", "", false, "", "@/out/x.flv",
                    "Absence fichier à convertir : " },
        CheckCase { "InputIsAFolder", "out", "@", "@/out/x.flv", "", false, "@/out", "@/out/x.flv",
                    "Absence fichier à convertir : @/out" },
        CheckCase { "MissingInputBeforeFolderOutput", "@/absent.mp4", "", "@/out/", "", false,
                    "@/absent.mp4", "@/out/", "Absence fichier à convertir : @/absent.mp4" },
        CheckCase { "MissingInputBeforeSettings", "@/absent.mp4", "", "@/out/x.flv", "", true,
                    "@/absent.mp4", "@/out/x.flv", "Absence fichier à convertir : @/absent.mp4" },
        // 2. An output that is a folder, said so even when that folder does not exist.
        CheckCase { "OutputEndsWithSlash", "@/in.mp4", "", "@/nowhere/", "", false, "@/in.mp4",
                    "@/nowhere/", "La destination est un dossier : @/nowhere/" },
        CheckCase { "OutputIsAFolder", "@/in.mp4", "", "@/out", "", false, "@/in.mp4", "@/out",
                    "La destination est un dossier : @/out" },
        CheckCase { "OutputLinksToAFolder", "@/in.mp4", "", "@/dirlink", "", false, "@/in.mp4",
                    "@/dirlink", "La destination est un dossier : @/dirlink" },
        CheckCase { "RelativeFolderOutput", "@/in.mp4", "", "out/", "@", false, "@/in.mp4",
                    "@/out/", "La destination est un dossier : @/out/" },
        // 3. The output's folder.
        CheckCase { "MissingOutputFolder", "@/in.mp4", "", "@/nowhere/x.flv", "", false, "@/in.mp4",
                    "@/nowhere/x.flv", "Absence répertoire de destination : @/nowhere/" },
        CheckCase { "OutputFolderIsAFile", "@/in.mp4", "", "@/in.mp4/x.flv", "", false, "@/in.mp4",
                    "@/in.mp4/x.flv", "Absence répertoire de destination : @/in.mp4/" },
        CheckCase { "EmptyOutput", "@/in.mp4", "", "", "@", false, "@/in.mp4", "",
                    "Absence répertoire de destination : " },
        CheckCase { "MissingFolderBeforeSettings", "@/in.mp4", "", "@/nowhere/x.flv", "", true,
                    "@/in.mp4", "@/nowhere/x.flv",
                    "Absence répertoire de destination : @/nowhere/" },
        // 4. The input itself, however it is spelt.
        CheckCase { "SamePath", "@/in.mp4", "", "@/in.mp4", "", false, "@/in.mp4", "@/in.mp4",
                    "La vidéo à convertir ne peut pas être remplacée : @/in.mp4" },
        CheckCase { "SameThroughDots", "../in.mp4", "@/sub", "in.mp4", "@", false, "@/in.mp4",
                    "@/in.mp4", "La vidéo à convertir ne peut pas être remplacée : @/in.mp4" },
        CheckCase { "OutputIsALinkToTheInput", "@/in.mp4", "", "@/link.mp4", "", false, "@/in.mp4",
                    "@/link.mp4", "La vidéo à convertir ne peut pas être remplacée : @/link.mp4" },
        CheckCase { "InputIsALinkToTheOutput", "@/link.mp4", "", "@/in.mp4", "", false,
                    "@/link.mp4", "@/in.mp4",
                    "La vidéo à convertir ne peut pas être remplacée : @/in.mp4" },
        CheckCase { "OutputIsAHardLinkToTheInput", "@/in.mp4", "", "@/hard.mp4", "", false,
                    "@/in.mp4", "@/hard.mp4",
                    "La vidéo à convertir ne peut pas être remplacée : @/hard.mp4" },
        CheckCase { "SameFileBeforeSettings", "@/in.mp4", "", "@/hard.mp4", "", true, "@/in.mp4",
                    "@/hard.mp4", "La vidéo à convertir ne peut pas être remplacée : @/hard.mp4" },
        // 5. The settings, last.
        CheckCase { "BadSettings", "@/in.mp4", "", "@/out/in.flv", "", true, "@/in.mp4",
                    "@/out/in.flv", "Largeur invalide : 0" }),
    [](const testing::TestParamInfo<CheckCase> &info) { return info.param.name; });
