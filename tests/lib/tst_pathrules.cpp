/*
 * These tests pin down the string rules for paths, dialog filters and encoder filter arguments as
 * tables of inputs and exact expected results. Most cases call a rule directly; the output
 * proposal chains two, passing the remembered folder through InitialDirOf before ProposeOutputPath
 * joins it to the chosen file's name. The last group checks FilterPathArgument twice, first
 * against written-out escapes and then by having a real ffmpeg open a file through the escaped
 * path. That final test needs ffmpeg on the search path and skips itself otherwise.
 */
#include "UPathRules.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

// The strings hold UTF-8 and are decoded with fromUtf8 in the test body, so accented folders and
// names are compared as real characters.
struct ProposalCase
{
    const char *initialDir;
    const char *chosen;
    const char *expected;
};

class OutputProposal : public testing::TestWithParam<ProposalCase>
{
};

TEST_P(OutputProposal, ReplacesExtensionInTheRememberedFolder)
{
    const ProposalCase &c = GetParam();
    // The folder goes through the initial-folder rule first, as the save dialog keeps it.
    EXPECT_EQ(ProposeOutputPath(InitialDirOf(QString::fromUtf8(c.initialDir)),
                                QString::fromUtf8(c.chosen)),
              QString::fromUtf8(c.expected));
}

// Rows with and without a trailing slash must give the same path, and the root must not yield
// "//vacances.flv". Only the last dot of the file name starts an extension: "a.b.mpg" becomes
// "a.b.flv", while the dot in "/films.d/clip" belongs to the folder, so ".flv" is simply appended.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputProposal,
    testing::Values(
        ProposalCase { "/opt/movarin", "/films/vacances.avi", "/opt/movarin/vacances.flv" },
        ProposalCase { "/home/u/Vidéos/", "/films/vacances.avi", "/home/u/Vidéos/vacances.flv" },
        ProposalCase { "/home/u/Vidéos", "/films/vacances.avi", "/home/u/Vidéos/vacances.flv" },
        ProposalCase { "/", "/films/vacances.avi", "/vacances.flv" },
        ProposalCase { "/out", "/films/clip", "/out/clip.flv" },
        ProposalCase { "/out", "/films/a.b.mpg", "/out/a.b.flv" },
        ProposalCase { "/out", "/mes films/été à la plage.mp4", "/out/été à la plage.flv" },
        ProposalCase { "/out", "/films.d/clip", "/out/clip.flv" },
        ProposalCase { "/out", "/films/clip.flv", "/out/clip.flv" }));

TEST(PathRules, FolderPartRunsUpToTheLastSlash)
{
    // The slash stays in the result, so a name can be appended directly. Without a slash the
    // folder is empty, not ".".
    EXPECT_EQ(FolderPart("/a/b/c.flv"), "/a/b/");
    EXPECT_EQ(FolderPart("/c.flv"), "/");
    EXPECT_EQ(FolderPart("c.flv"), "");
    EXPECT_EQ(FolderPart("/a/b/"), "/a/b/");
    EXPECT_EQ(FolderPart(""), "");
}

TEST(PathRules, InitialDirDropsOneTrailingSlashButKeepsTheRoot)
{
    EXPECT_EQ(InitialDirOf("/home/u/"), "/home/u");
    // Just one slash goes, so a doubled one leaves "/home/u/".
    EXPECT_EQ(InitialDirOf("/home/u//"), "/home/u/");
    EXPECT_EQ(InitialDirOf("/"), "/");
    EXPECT_EQ(InitialDirOf("/home/u"), "/home/u");
    EXPECT_EQ(InitialDirOf(""), "");
}

TEST(PathRules, BaseNameForThePlayerTitle)
{
    EXPECT_EQ(BaseNameWithoutExtension("/films/vacances.flv"), "vacances");
    EXPECT_EQ(BaseNameWithoutExtension("/films/a.b.flv"), "a.b");
    EXPECT_EQ(BaseNameWithoutExtension("/films.d/clip"), "clip");
}

TEST(PathRules, ApplicationTitleAndProgramName)
{
    EXPECT_EQ(ApplicationTitleOf("movarin"), "movarin");
    EXPECT_EQ(ApplicationTitleOf("Movarin.bin"), "Movarin");
    // The title is cut at the first dot and its capitals after the first letter are lowered,
    // whereas the first letter keeps its case, as "movarin" shows. ProgramNameOf below cuts at the
    // last dot instead.
    EXPECT_EQ(ApplicationTitleOf("MOVARIN.tar.gz"), "Movarin");
    EXPECT_EQ(ProgramNameOf("movarin"), "movarin");
    EXPECT_EQ(ProgramNameOf("Movarin.old.bin"), "Movarin.old");
}

// The open dialog keeps its designed label and types first, and takes what people have today,
// in either case.
TEST(PathRules, TheOpenDialogTakesTheVideosPeopleHave)
{
    const QStringList filters = QtNameFilters(InputDialogFilter());
    // Stops here on a wrong count, since the lines below index both entries.
    ASSERT_EQ(filters.size(), 2);
    EXPECT_TRUE(filters[0].startsWith(
        "Fichiers vidéos (*.vob;*.avi;*.mpg;*.mpeg;*.mp4,*.mov,*.wmv) "
        "(*.vob *.avi *.mpg *.mpeg *.mp4 *.mov *.wmv *.mkv *.webm *.flv *.3gp"))
        << filters[0].toStdString();
    // Each pattern must be bounded by a space before and a space or closing bracket after, so a
    // longer pattern cannot pass for a shorter one. The search is case-sensitive, which is why
    // capitals are looked up separately.
    for (const char *pattern : { "*.ts", "*.mts", "*.m2ts", "*.ogv", "*.m4v", "*.asf", "*.MOV",
                                 "*.MTS", "*.MP4", "*.VOB" })
        EXPECT_TRUE(filters[0].contains(QStringLiteral(" ") + QLatin1String(pattern) + " ")
                    || filters[0].endsWith(QStringLiteral(" ") + QLatin1String(pattern) + ")"))
            << pattern;
    EXPECT_EQ(filters[1], "Tous les fichiers (*)");
}

TEST(PathRules, DialogFilterKeepsItsLabelsAndMatchesEveryPattern)
{
    // The input alternates label and patterns, split by "|". The first label's own bracketed list,
    // with its mixed commas and semicolons, must come through untouched, and "*.*" turns into "*"
    // so that names without a dot match too.
    const QStringList filters
        = QtNameFilters("Fichiers vidéos (*.vob;*.avi;*.mpg;*.mpeg;*.mp4,*.mov,*.wmv)|"
                        "*.vob;*.avi;*.mpg;*.mpeg;*.mp4;*.mov;*.wmv|Tous les fichiers|*.*");
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[0],
              "Fichiers vidéos (*.vob;*.avi;*.mpg;*.mpeg;*.mp4,*.mov,*.wmv) "
              "(*.vob *.avi *.mpg *.mpeg *.mp4 *.mov *.wmv)");
    EXPECT_EQ(filters[1], "Tous les fichiers (*)");
}

namespace {

// A path as a filter's option: escaped once for the option, once more for the description.
TEST(FilterPath, EscapedForTheOptionAndTheDescription)
{
    // Read these with the C++ escapes removed. A colon becomes "\:" for the option, then its
    // backslash is doubled for the description, giving two backslashes and the colon. A quote is
    // special at both levels and ends with three backslashes before it, and one backslash grows to
    // four. Commas, semicolons and square brackets matter only to the description and get one.
    const struct
    {
        const char *path;
        const char *escaped;
    } cases[] = {
        { "/t/passe-1-a-subtitles.ass", "/t/passe-1-a-subtitles.ass" },
        { "/home/anne/Mes vidéos/s.ass", "/home/anne/Mes vidéos/s.ass" },
        { "/t/a:b.ass", "/t/a\\\\:b.ass" },
        { "/t/l'été.ass", "/t/l\\\\\\'été.ass" },
        { "/t/a\\b.ass", "/t/a\\\\\\\\b.ass" },
        { "/t/a,b.ass", "/t/a\\,b.ass" },
        { "/t/a;b.ass", "/t/a\\;b.ass" },
        { "/t/[a]b.ass", "/t/\\[a\\]b.ass" },
        { "/t/a=b%c.ass", "/t/a=b%c.ass" },
        { "/t/x:'\\,;[]", "/t/x\\\\:\\\\\\'\\\\\\\\\\,\\;\\[\\]" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(FilterPathArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.escaped))
            << c.path;
}

// The real encoder reads the escaped path as the very file, in a folder whose name holds every
// character that could end the value or start another filter.
TEST(FilterPath, TheEncoderOpensTheFileItNames)
{
    const QString encoder = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (encoder.isEmpty())
        GTEST_SKIP() << "no ffmpeg";
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString folder = work.filePath(QStringLiteral("l'été: a,b;c[d]e\\f"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString subtitles = folder + QStringLiteral("/s.ass");
    QFile file(subtitles);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Script Info]\nScriptType: v4.00+\nPlayResX: 64\nPlayResY: 48\n\n"
               "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, Alignment\n"
               "Style: Default,Sans,20,&H00FFFFFF,2\n\n[Events]\n"
               "Format: Layer, Start, End, Style, Text\nDialogue: 0,0:00:00.00,0:00:01.00,"
               "Default,Bonjour\n");
    // Closing flushes the buffered text to disk before the encoder reads it.
    file.close();
    // Returns the exit code with the merged output, or -1 when there is no normal exit code to
    // report.
    const auto run = [&](const QString &path) {
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The arguments go as a list without a shell, so the filter's own two levels of escaping
        // are the only ones in play. The setsar filter after the path also requires the value to
        // end at the right comma.
        child.start(encoder,
                    { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("color=size=64x48:duration=0.2"), QStringLiteral("-vf"),
                      QStringLiteral("subtitles=filename=") + FilterPathArgument(path)
                          + QStringLiteral(",setsar=1"),
                      QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-") });
        if (!child.waitForFinished(20000)) {
            child.kill();
            child.waitForFinished(3000);
            return std::make_pair(-1, QByteArray("timed out"));
        }
        // An exit code means something only after a normal exit, so a crash is mapped to -1.
        return std::make_pair(child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1,
                              child.readAll());
    };
    const auto [code, output] = run(subtitles);
    EXPECT_EQ(code, 0) << output.toStdString();
    // A file that is not there fails: the run above did read the file named.
    const auto [missing, why] = run(folder + QStringLiteral("/absent.ass"));
    EXPECT_NE(missing, 0) << why.toStdString();
}

} // namespace
