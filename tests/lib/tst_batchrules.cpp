// The batch's rules: where each video goes, the texts of the input field, the question, the
// status and the end, and the command line.

#include "UBatchRules.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

struct NamingCase
{
    const char *name;
    QStringList inputs;
    QStringList existing; // files already there
    QStringList outputs;
    // Runs parallel to the inputs and outputs, one entry for each video; a shorter list would be
    // read past its end.
    QList<bool> asked; // each output is an existing file
};

class BatchNaming : public testing::TestWithParam<NamingCase>
{
};

TEST_P(BatchNaming, NeverOverwriteEachOtherOrAnInput)
{
    const NamingCase &c = GetParam();
    const QSet<QString> existing(c.existing.begin(), c.existing.end());
    const QList<TBatchItem> items
        = PlanBatchOutputs(c.inputs, QStringLiteral("/sortie"), QStringLiteral(".mp4"),
                           [&](const QString &path) { return existing.contains(path); });
    // Fatal on a mismatch, because the loop below uses one index for the items and for the lists
    // of the case.
    ASSERT_EQ(items.size(), c.inputs.size());
    QSet<QString> outputs;
    for (qsizetype i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].input, c.inputs[i]);
        EXPECT_EQ(items[i].output, c.outputs[i]) << i;
        EXPECT_EQ(items[i].outputExists, c.asked[i]) << i;
        // Checked apart from the expected output, so a mistaken row in the table cannot allow an
        // input to be overwritten.
        EXPECT_FALSE(c.inputs.contains(items[i].output)) << "an input would be overwritten";
        outputs.insert(items[i].output);
    }
    // A set keeps equal paths once, so a shared output makes it smaller than the list.
    EXPECT_EQ(outputs.size(), items.size()) << "two videos share an output";
}

// An existing file only raises the question; a clash with an input or an earlier output changes
// the name. In input_named_like_a_renamed_output, the first video takes plage.mp4, the second may
// not write onto itself and becomes "plage (2) (2).mp4", and the third finds plage.mp4 taken and
// "plage (2).mp4" an input, so it gets (3). Only the last extension is dropped, and ".mov" counts
// as a whole name.
INSTANTIATE_TEST_SUITE_P(
    Table, BatchNaming,
    testing::Values(
        NamingCase { "plain",
                     { "/v/plage.mov", "/v/port.avi" },
                     {},
                     { "/sortie/plage.mp4", "/sortie/port.mp4" },
                     { false, false } },
        NamingCase { "same_base_names",
                     { "/v/plage.mov", "/w/plage.mov", "/v/plage.avi" },
                     {},
                     { "/sortie/plage.mp4", "/sortie/plage (2).mp4", "/sortie/plage (3).mp4" },
                     { false, false, false } },
        // The folder holds the inputs, one of them already an MP4 of the same name.
        NamingCase { "output_would_be_an_input",
                     { "/sortie/plage.mp4", "/sortie/plage.mov" },
                     { "/sortie/plage.mp4", "/sortie/plage.mov" },
                     { "/sortie/plage (2).mp4", "/sortie/plage (3).mp4" },
                     { false, false } },
        NamingCase { "input_named_like_a_renamed_output",
                     { "/v/plage.mov", "/sortie/plage (2).mp4", "/w/plage.mov" },
                     { "/sortie/plage (2).mp4" },
                     { "/sortie/plage.mp4", "/sortie/plage (2) (2).mp4", "/sortie/plage (3).mp4" },
                     { false, false, false } },
        NamingCase { "existing_files_are_asked_about",
                     { "/v/plage.mov", "/v/port.avi", "/v/phare.mkv" },
                     { "/sortie/plage.mp4", "/sortie/phare.mp4" },
                     { "/sortie/plage.mp4", "/sortie/port.mp4", "/sortie/phare.mp4" },
                     { true, false, true } },
        NamingCase { "odd_names",
                     { "/v/-vf.mov", "/v/a:b.avi", "/v/.mov", "/v/sans extension",
                       "/v/deux.points.mkv", "/v/été à la mer.MOV" },
                     {},
                     { "/sortie/-vf.mp4", "/sortie/a:b.mp4", "/sortie/.mov.mp4",
                       "/sortie/sans extension.mp4", "/sortie/deux.points.mp4",
                       "/sortie/été à la mer.mp4" },
                     { false, false, false, false, false, false } },
        NamingCase { "same_file_twice",
                     { "/v/plage.mov", "/v/./plage.mov" },
                     {},
                     { "/sortie/plage.mp4", "/sortie/plage (2).mp4" },
                     { false, false } }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BatchTexts, InputFieldQuestionStatusAndEnd)
{
    // A single video shows its full path; from two on, the count and the bare file names, of which
    // two at most before the ellipsis.
    EXPECT_EQ(BatchInputText({ "/v/plage.mp4" }), QStringLiteral("/v/plage.mp4"));
    EXPECT_EQ(BatchInputText({ "/v/plage.mp4", "/v/port.mov" }),
              QStringLiteral("2 vidéos : plage.mp4, port.mov"));
    EXPECT_EQ(BatchInputText({ "/v/plage.mp4", "/v/port.mov", "/v/phare.avi" }),
              QStringLiteral("3 vidéos : plage.mp4, port.mov, …"));
    EXPECT_EQ(ReplaceQuestion(1), QStringLiteral("Remplacer la vidéo existante ?"));
    EXPECT_EQ(ReplaceQuestion(2), QStringLiteral("Remplacer les 2 vidéos existantes ?"));
    // The index counts from 0 and the text from 1, so index 1 of 3 reads 2/3. An empty detail, as
    // in the next check, leaves no separator behind.
    EXPECT_EQ(BatchStatusText(1, 3, "/v/plage.mp4", QStringLiteral("45 % · reste 1:20")),
              QStringLiteral("Vidéo 2/3 · plage.mp4 · 45 % · reste 1:20"));
    EXPECT_EQ(BatchStatusText(0, 3, "/v/port.mov", QString()),
              QStringLiteral("Vidéo 1/3 · port.mov"));
    EXPECT_EQ(BatchEndText(3, 0), QStringLiteral("3 vidéos converties"));
    EXPECT_EQ(BatchEndText(1, 0), QStringLiteral("1 vidéo convertie"));
    EXPECT_EQ(BatchEndText(2, 1), QStringLiteral("2 vidéos converties, 1 en échec"));
    // French uses the singular for zero, so 0 reads like 1 here. The failures are named only when
    // there are some.
    EXPECT_EQ(BatchEndText(0, 2), QStringLiteral("0 vidéo convertie, 2 en échec"));
}

} // namespace
