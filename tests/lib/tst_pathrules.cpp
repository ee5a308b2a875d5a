#include "UPathRules.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(FolderPart("/a/b/c.flv"), "/a/b/");
    EXPECT_EQ(FolderPart("/c.flv"), "/");
    EXPECT_EQ(FolderPart("c.flv"), "");
    EXPECT_EQ(FolderPart("/a/b/"), "/a/b/");
    EXPECT_EQ(FolderPart(""), "");
}

TEST(PathRules, InitialDirDropsOneTrailingSlashButKeepsTheRoot)
{
    EXPECT_EQ(InitialDirOf("/home/u/"), "/home/u");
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
    EXPECT_EQ(ApplicationTitleOf("MOVARIN.tar.gz"), "Movarin");
    EXPECT_EQ(ProgramNameOf("movarin"), "movarin");
    EXPECT_EQ(ProgramNameOf("Movarin.old.bin"), "Movarin.old");
}

// The open dialog keeps its designed label and types first, and takes what people have today,
// in either case.
TEST(PathRules, TheOpenDialogTakesTheVideosPeopleHave)
{
    const QStringList filters = QtNameFilters(InputDialogFilter());
    ASSERT_EQ(filters.size(), 2);
    EXPECT_TRUE(filters[0].startsWith(
        "Fichiers vidéos (*.vob;*.avi;*.mpg;*.mpeg;*.mp4,*.mov,*.wmv) "
        "(*.vob *.avi *.mpg *.mpeg *.mp4 *.mov *.wmv *.mkv *.webm *.flv *.3gp"))
        << filters[0].toStdString();
    for (const char *pattern : { "*.ts", "*.mts", "*.m2ts", "*.ogv", "*.m4v", "*.asf", "*.MOV",
                                 "*.MTS", "*.MP4", "*.VOB" })
        EXPECT_TRUE(filters[0].contains(QStringLiteral(" ") + QLatin1String(pattern) + " ")
                    || filters[0].endsWith(QStringLiteral(" ") + QLatin1String(pattern) + ")"))
            << pattern;
    EXPECT_EQ(filters[1], "Tous les fichiers (*)");
}

TEST(PathRules, DialogFilterKeepsItsLabelsAndMatchesEveryPattern)
{
    const QStringList filters
        = QtNameFilters("Fichiers vidéos (*.vob;*.avi;*.mpg;*.mpeg;*.mp4,*.mov,*.wmv)|"
                        "*.vob;*.avi;*.mpg;*.mpeg;*.mp4;*.mov;*.wmv|Tous les fichiers|*.*");
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[0],
              "Fichiers vidéos (*.vob;*.avi;*.mpg;*.mpeg;*.mp4,*.mov,*.wmv) "
              "(*.vob *.avi *.mpg *.mpeg *.mp4 *.mov *.wmv)");
    EXPECT_EQ(filters[1], "Tous les fichiers (*)");
}
