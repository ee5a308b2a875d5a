// The exerciser's own rules, so that a fault it reports is the program's and not its own.
#include "Actions.h"
#include "Rules.h"

#include <gtest/gtest.h>

namespace {

// The second folder is a prefix of the first, and the first holds an accent and an apostrophe. A
// box that shows such a path therefore has French-looking letters even when its own words are
// English.
const QStringList kFolders
    = { QStringLiteral("/tmp/monde/vidéos d'entrée"), QStringLiteral("/tmp/monde") };

// One message box text, in UTF-8, and whether BoxTextProblem should accept it as French.
struct BoxCase
{
    const char *text;
    bool french;
};

// A text passes only if there is French in it besides the paths. An empty text, a blank one and a
// bare folder are thus expected to give a problem, and so is the "pipe read error" line, where the
// single word "ligne" is not enough.
const BoxCase kBoxes[] = {
    { "Absence fichier à convertir : /tmp/monde/vidéos d'entrée/absent.avi", true },
    { "Format inconnu !", true },
    { "Impossible de remplacer /tmp/monde/x.flv : Permission denied", true },
    { "La conversion a échoué (code 1).\nInvalid frame size", true },
    { "Fichier de réglages illisible : /tmp/monde/config/movarin/registry.reg", true },
    { "Echec à l'obtention des données pour 'Width'", true },
    { "Plus de place sur le disque : il faut environ 7,1 Mo dans /tmp/monde/sorties.", true },
    { "Il reste 0 ko sur le disque de /tmp/monde/sorties ; la vidéo en demande environ 138 ko. "
      "Convertir quand même ?",
      true },
    // What follows a path is read: English after it is still English.
    { "/tmp/monde/sorties ; No space left on device", false },
    { "Conversion failed!", false },
    // An English line that names a path with accents is still English.
    { "/tmp/monde/vidéos d'entrée/vidéo.mp4: Invalid data found when processing input", false },
    { "pipe read error (UProcess.cpp, ligne 12)", false },
    { "", false },
    { "   \n", false },
    { "/tmp/monde/sorties", false },
};

class BoxText : public testing::TestWithParam<BoxCase>
{
};

// The rule functions tested here return an empty string when the rule holds and a description when
// it does not. Comparing isEmpty() with the row's flag checks both directions: a good text that is
// refused and a bad one that is let through.
TEST_P(BoxText, FrenchOrNot)
{
    const QString problem = BoxTextProblem(QString::fromUtf8(GetParam().text), kFolders);
    EXPECT_EQ(problem.isEmpty(), GetParam().french) << problem.toStdString();
}

// No name function is given here, unlike for the other tables, so the cases are known by their
// index. Adding a row in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Texts, BoxText, testing::ValuesIn(kBoxes));

// The store before the dialog saves. It holds a handwritten comment and a key of another program,
// both of which a save must leave alone. This constant and the next ones must stay above kStores,
// because they are built at start in the order in which they are written.
const QByteArray kOriginal = "REGEDIT4\n; écrit à la main\n\n[HKEY_CURRENT_USER\\Software\\Autre]\n"
                             "\"Nom\"=\"valeur\"\n\"Compte\"=dword:0000002a\n\n"
                             "[HKEY_CURRENT_USER\\Software\\movarin]\n\n"
                             "[HKEY_CURRENT_USER\\Software\\movarin\\SETTINGS]\n"
                             "\"FrameRate\"=dword:0000001e\n";
// The program's own key. The rows that alter the values under "Autre", outside this key, expect a
// problem.
const QString kKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\movarin");

// Ends with its own newline, as kExact does, because Saved joins the pieces as they are. A row
// that passes an empty string thus removes the whole line and leaves no blank one behind.
const QByteArray kOther = "\"Compte\"=dword:0000002a\n";
const QByteArray kExact = "\"ExactSize\"=dword:00000001\n";

// Builds the store as it should be after a save, with the parts that the rows vary as parameters.
// The width is given with its type, so that a row can write the right number in the wrong form:
// dword:00000140 is 1 * 256 + 64 = 320, and "320" in quotes is text.
QByteArray Saved(const QByteArray &width, const QByteArray &other = kOther,
                 const QByteArray &exact = kExact,
                 const QByteArray &rate = "\"RateMode\"=\"BITRATE\"\n\"MaxSizeMB\"=\"25\"\n")
{
    // Up to the SETTINGS key this must repeat kOriginal byte for byte, apart from the part in
    // "other". A difference here would make the good rows fail for a reason that has nothing to do
    // with the settings.
    return "REGEDIT4\n; écrit à la main\n\n[HKEY_CURRENT_USER\\Software\\Autre]\n"
           "\"Nom\"=\"valeur\"\n"
        + other
        + "\n[HKEY_CURRENT_USER\\Software\\movarin]\n\n"
          "[HKEY_CURRENT_USER\\Software\\movarin\\SETTINGS]\n\"FrameRate\"=\"25\"\n"
          "\"SoundRate\"=\"48\"\n\"BitRate\"=\"400\"\n\"Format\"=\"MP4\"\n\"Width\"="
        + width + "\n\"Height\"=dword:000000f0\n" + exact + rate;
}

// One store to judge against kOriginal. Without withSaved nothing was saved, so the only such row
// that passes is the one where the store is unchanged.
struct StoreCase
{
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char *label;
    QByteArray now;
    bool withSaved;
    bool keeps;
    const char *savedMode = "BITRATE"; // what the dialog saved, when withSaved
    // These two defaults agree with the last default parameter of Saved, which writes BITRATE and
    // 25. Change them together, or the rows that rely on both will disagree with themselves.
    int savedSize = 25;
};

// Most rows start from a good save and spoil one thing. In max_size_as_number, dword:00000019 is
// 25, the right size, but it is refused for its type. The size rows fix the upper limit: 4000
// passes and 4001 does not, even though the dialog and the file agree on it. The length 13 given
// for the garbage counts its two control bytes and the eleven characters after them.
const StoreCase kStores[] = {
    { "unchanged", kOriginal, false, true },
    { "saved", Saved("dword:00000140"), true, true },
    { "saved_negative", Saved("dword:ffffff9c"), true, false }, // -100 is not the saved 320
    { "saved_as_text", Saved("\"320\""), true, false },
    { "other_key_changed", Saved("dword:00000140", "\"Compte\"=dword:0000002b\n"), true, false },
    { "other_value_gone", Saved("dword:00000140", ""), true, false },
    { "exact_size_not_saved", Saved("dword:00000140", "\"Compte\"=dword:0000002a\n", ""), true,
      false },
    { "exact_size_other",
      Saved("dword:00000140", "\"Compte\"=dword:0000002a\n", "\"ExactSize\"=dword:00000000\n"),
      true, false },
    { "size_mode_saved",
      Saved("dword:00000140", kOther, kExact, "\"RateMode\"=\"SIZE\"\n\"MaxSizeMB\"=\"8\"\n"), true,
      true, "SIZE", 8 },
    { "rate_mode_not_saved", Saved("dword:00000140", kOther, kExact, "\"MaxSizeMB\"=\"25\"\n"),
      true, false },
    { "rate_mode_other",
      Saved("dword:00000140", kOther, kExact, "\"RateMode\"=\"SIZE\"\n\"MaxSizeMB\"=\"25\"\n"),
      true, false },
    { "max_size_not_saved", Saved("dword:00000140", kOther, kExact, "\"RateMode\"=\"BITRATE\"\n"),
      true, false },
    { "max_size_other",
      Saved("dword:00000140", kOther, kExact, "\"RateMode\"=\"BITRATE\"\n\"MaxSizeMB\"=\"16\"\n"),
      true, false },
    // Stored as a number, it is what the next start refuses with a box.
    { "max_size_as_number",
      Saved("dword:00000140", kOther, kExact,
            "\"RateMode\"=\"BITRATE\"\n\"MaxSizeMB\"=dword:00000019\n"),
      true, false },
    // What the dialog said it saved matches the store, and is still nonsense.
    { "max_size_0_saved",
      Saved("dword:00000140", kOther, kExact, "\"RateMode\"=\"BITRATE\"\n\"MaxSizeMB\"=\"0\"\n"),
      true, false, "BITRATE", 0 },
    { "max_size_4001_saved",
      Saved("dword:00000140", kOther, kExact, "\"RateMode\"=\"SIZE\"\n\"MaxSizeMB\"=\"4001\"\n"),
      true, false, "SIZE", 4001 },
    { "max_size_4000_saved",
      Saved("dword:00000140", kOther, kExact, "\"RateMode\"=\"SIZE\"\n\"MaxSizeMB\"=\"4000\"\n"),
      true, true, "SIZE", 4000 },
    { "rate_mode_word_saved",
      Saved("dword:00000140", kOther, kExact, "\"RateMode\"=\"taille\"\n\"MaxSizeMB\"=\"25\"\n"),
      true, false, "taille", 25 },
    { "garbage", QByteArray("\x01\x02not a store", 13), false, false },
    { "comment_gone", QByteArray(kOriginal).replace("; écrit à la main\n", ""), false, false },
};

class Store : public testing::TestWithParam<StoreCase>
{
};

// Gives StoreProblem the row's bytes and what the dialog is supposed to have saved.
TEST_P(Store, KeepsTheRules)
{
    // Stays empty for the rows where no save took place, which is not the same as a save with
    // empty values.
    std::optional<TSavedSettings> saved;
    // The values are given by position and must match what Saved writes: 320 is its dword 140, 240
    // is its dword f0 (15 * 16), and true is the ExactSize of 1.
    if (GetParam().withSaved)
        saved = TSavedSettings { "25",
                                 "48",
                                 "400",
                                 "MP4",
                                 320,
                                 240,
                                 true,
                                 QString::fromLatin1(GetParam().savedMode),
                                 GetParam().savedSize };
    // The store as it is now comes first and the original second. Both are byte arrays, so the
    // compiler would not notice if they were swapped.
    const QString problem = StoreProblem(GetParam().now, kOriginal, kKey, saved);
    EXPECT_EQ(problem.isEmpty(), GetParam().keeps) << problem.toStdString();
}

// Names each case after its label, so a failure shows the row and not just an index.
INSTANTIATE_TEST_SUITE_P(Files, Store, testing::ValuesIn(kStores),
                         [](const auto &info) { return std::string(info.param.label); });

// The options dialog's rate choice after each action.
struct ChoiceCase
{
    const char *label;
    TRateChoice choice;
    bool keeps;
};

// The values go by position. The rows show the order: bit rate chosen, size chosen, bit rate list
// enabled, size list enabled, size text, whether the user has left the box, then quality chosen
// and quality list enabled. Rows with six values leave the last two at their defaults. In
// left_empty the size box is refused for being empty although the bit rate is the chosen mode.
const ChoiceCase kChoices[] = {
    { "bit_rate", { true, false, true, false, "25", true }, true },
    { "size", { false, true, false, true, "8", true }, true },
    { "size_largest", { false, true, false, true, "4000", true }, true },
    // While the user types, the box may hold what is not a size yet.
    { "typing_0", { false, true, false, true, "0", false }, true },
    { "typing_nothing", { false, true, false, true, "", false }, true },
    { "left_with_0", { false, true, false, true, "0", true }, false },
    { "left_empty", { true, false, true, false, "", true }, false },
    { "left_with_4001", { false, true, false, true, "4001", true }, false },
    { "both_checked", { true, true, true, false, "25", true }, false },
    { "none_checked", { false, false, false, false, "25", true }, false },
    { "size_list_off_in_size_mode", { false, true, false, false, "25", true }, false },
    { "bit_rate_list_on_in_size_mode", { false, true, true, true, "25", true }, false },
    { "size_list_on_in_bit_rate_mode", { true, false, true, true, "25", true }, false },
    { "bit_rate_list_off_in_bit_rate_mode", { true, false, false, false, "25", true }, false },
    // The constant quality: its level list alone can be changed.
    { "quality", { false, false, false, false, "25", true, true, true }, true },
    { "quality_list_off", { false, false, false, false, "25", true, true, false }, false },
    { "quality_list_on_in_size_mode",
      { false, true, false, true, "25", true, false, true },
      false },
    { "quality_and_bit_rate", { true, false, true, false, "25", true, true, true }, false },
    { "quality_with_the_size_list", { false, false, false, true, "25", true, true, true }, false },
};

class Choice : public testing::TestWithParam<ChoiceCase>
{
};

// Judges the state of the dialog alone, with no window open, so each bad combination can be tried
// directly.
TEST_P(Choice, KeepsTheRules)
{
    const QString problem = RateChoiceProblem(GetParam().choice);
    EXPECT_EQ(problem.isEmpty(), GetParam().keeps) << problem.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Options, Choice, testing::ValuesIn(kChoices),
                         [](const auto &info) { return std::string(info.param.label); });

// The rule of a job's end. "reads" is what the prober would say of the file now there.
struct OutputCase
{
    const char *label;
    // No value means that no file is there, which differs from a file that holds no bytes.
    std::optional<QByteArray> before, after;
    // Empty when the job ended well; otherwise the text it ended with, which also says what became
    // of the file.
    const char *report;
    bool folderRemoved;
    bool reads;
    bool keeps;
};

// This and kNew need only differ, so that the bytes show whether the earlier file was replaced.
const QByteArray kEarlier = "earlier video";
const QByteArray kNew = "new video";
// The two stop texts make opposite promises. This one says that a partial video is there, so the
// file must exist and be readable; kIntact says that the earlier file was not touched, so its
// bytes must be the same.
const char *const kKept = "Arrêt par utilisateur\nLa vidéo partielle (0:04) est gardée.";
const char *const kIntact = "Arrêt par utilisateur\nLa vidéo partielle n'a pas été gardée ; le "
                            "fichier existant est intact.";
// Says nothing of a file, so the rows hold it to the state before the job: the earlier file is
// still there, or there is still none.
const char *const kFailed = "La conversion a échoué (code 1).";

// In stop_intact the prober would refuse the file, and the row still passes, because unchanged
// bytes are all that its text promises. Removing the folder turns the rule round: the earlier file
// may be gone, and a file found there afterwards is the problem.
const OutputCase kOutputs[] = {
    { "success_new_file", std::nullopt, kNew, "", false, true, true },
    { "success_over_earlier", kEarlier, kNew, "", false, true, true },
    { "success_unreadable", kEarlier, kNew, "", false, false, false },
    { "success_no_file", std::nullopt, std::nullopt, "", false, true, false },
    { "stop_kept_readable", kEarlier, kNew, kKept, false, true, true },
    // The fault a kill after the stop made: a file without its end took the earlier one's place.
    { "stop_kept_unreadable", kEarlier, kNew, kKept, false, false, false },
    { "stop_kept_no_file", std::nullopt, std::nullopt, kKept, false, true, false },
    { "stop_intact", kEarlier, kEarlier, kIntact, false, false, true },
    { "stop_intact_but_changed", kEarlier, kNew, kIntact, false, true, false },
    { "failure_kept_earlier", kEarlier, kEarlier, kFailed, false, true, true },
    { "failure_left_nothing", std::nullopt, std::nullopt, kFailed, false, true, true },
    { "failure_earlier_gone", kEarlier, std::nullopt, kFailed, false, true, false },
    { "failure_left_a_file", std::nullopt, kNew, kFailed, false, true, false },
    { "refused_kept_earlier", kEarlier, kEarlier, "refused", false, true, true },
    { "folder_removed", kEarlier, std::nullopt, kFailed, true, true, true },
    { "folder_removed_file_after", kEarlier, kEarlier, kFailed, true, true, false },
};

class Output : public testing::TestWithParam<OutputCase>
{
};

// Builds the end of a job from the row and judges it without touching a real file.
TEST_P(Output, AfterTheJob)
{
    TOutputAfterJob end;
    end.before = GetParam().before;
    end.after = GetParam().after;
    end.errorText = QString::fromUtf8(GetParam().report);
    end.folderRemoved = GetParam().folderRemoved;
    // Stands in for the prober and follows its convention here: an empty answer means the file
    // reads, other text is the error. The lambda needs no capture because GetParam is static.
    const QString problem = OutputAfterJobProblem(
        end, [] { return GetParam().reads ? QString() : QStringLiteral("moov atom not found"); });
    EXPECT_EQ(problem.isEmpty(), GetParam().keeps) << problem.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Jobs, Output, testing::ValuesIn(kOutputs),
                         [](const auto &info) { return std::string(info.param.label); });

// The rule of a job that met a full disk.
struct DiskCase
{
    const char *label;
    const char *report;
    bool stopped;
    // False when something besides the full disk disturbed the job. The same "code 1" failure is
    // then accepted, since the disk need not be its cause.
    bool onlyTheDisk;
    // Lengths in seconds, with -1 for one that could not be measured.
    double inputSeconds, outputSeconds;
    bool keeps;
};

// The test gives this folder to the rule for each row. The texts that name a needed size must name
// it too: the row that says only "/tmp", a parent of it, is refused.
const char *const kFolder = "/tmp/monde/disque/sorties";
const char *const kNeed
    = "Plus de place sur le disque : il faut environ 7,1 Mo dans /tmp/monde/disque/sorties.";

// A job that claims success must have written the whole clip. From 1.0 s to 0.96 s is a loss of
// 0.04 s and passes, while from 2.0 s to 1.2 s is a loss of 0.8 s and does not. An unmeasured
// output is refused when the input's length is known, but with the input unmeasured there is
// nothing to compare and the row passes.
const DiskCase kDisks[] = {
    { "whole", "", false, true, 60.04, 60.06, true },
    { "whole_short_clip", "", false, true, 1.0, 0.96, true },
    // "Terminé." over a file the disk cut.
    { "cut", "", false, true, 60.04, 12.5, false },
    { "cut_short_clip", "", false, true, 2.0, 1.2, false },
    { "ended_well_unmeasured", "", false, true, 60.04, -1, false },
    { "input_unmeasured", "", false, true, -1, 12.5, true },
    { "need_said", kNeed, false, true, -1, -1, true },
    { "need_said_ko",
      "Plus de place sur le disque : il faut environ 138 ko dans "
      "/tmp/monde/disque/sorties.",
      false, true, -1, -1, true },
    { "need_said_elsewhere", "Plus de place sur le disque : il faut environ 7,1 Mo dans /tmp.",
      false, true, -1, -1, false },
    { "length_unknown", "Plus de place sur le disque : la conversion n'a pas pu écrire la vidéo.",
      false, true, -1, -1, true },
    { "unreadable",
      "La conversion a échoué : la vidéo écrite ne se lit pas. Elle n'a pas été gardée.", false,
      true, -1, -1, true },
    // The failure of a full disk in size mode that the program once gave.
    { "code_1", "La conversion a échoué (code 1).\nConversion failed!", false, true, -1, -1,
      false },
    { "code_1_otherwise_disturbed", "La conversion a échoué (code 1).", false, false, -1, -1,
      true },
    { "stopped",
      "Arrêt par utilisateur\nLa vidéo partielle n'a pas été gardée ; le fichier "
      "existant est intact.",
      true, true, -1, -1, true },
};

class Disk : public testing::TestWithParam<DiskCase>
{
};

// Passes both the words of the report and the two lengths, since a cut file can hide behind an
// empty report.
TEST_P(Disk, FullDiskEnd)
{
    TDiskFullEnd end;
    end.errorText = QString::fromUtf8(GetParam().report);
    end.stopped = GetParam().stopped;
    end.onlyTheDisk = GetParam().onlyTheDisk;
    end.outputFolder = QString::fromUtf8(kFolder);
    end.inputSeconds = GetParam().inputSeconds;
    end.outputSeconds = GetParam().outputSeconds;
    const QString problem = DiskFullEndProblem(end);
    EXPECT_EQ(problem.isEmpty(), GetParam().keeps) << problem.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Jobs, Disk, testing::ValuesIn(kDisks),
                         [](const auto &info) { return std::string(info.param.label); });

// Covers what replaying a sequence rests on: the text form must lose nothing, and a seed must give
// the same actions each time.
TEST(Actions, TextRoundTripAndSameDrawForSameSeed)
{
    for (std::uint64_t seed : { 1ull, 2ull, 977ull }) {
        const QList<TAction> actions = GenerateActions(seed, 60);
        // The size checks are ASSERTs because the loop below indexes both lists; going on with a
        // short one would read past its end.
        ASSERT_EQ(actions.size(), 60);
        QList<TAction> parsed;
        ASSERT_TRUE(ParseSequence(SequenceText(actions), &parsed));
        ASSERT_EQ(parsed.size(), actions.size());
        for (qsizetype i = 0; i < actions.size(); ++i) {
            EXPECT_EQ(parsed[i].delayMs, actions[i].delayMs);
            EXPECT_EQ(parsed[i].verb, actions[i].verb);
            EXPECT_EQ(parsed[i].args, actions[i].args);
        }
        // A second draw within the same process shows that the generator carries no state over
        // from the first.
        EXPECT_EQ(SequenceText(GenerateActions(seed, 60)), SequenceText(actions));
    }
    EXPECT_NE(SequenceText(GenerateActions(1, 60)), SequenceText(GenerateActions(2, 60)));
    // The disk fills now and then, mostly while a job runs.
    int fills = 0;
    // Looks at 20 * 60 = 1200 actions. value(0) gives an empty string when an action has no
    // arguments, so such a "disk" action is simply not counted.
    for (std::uint64_t seed = 1; seed <= 20; ++seed)
        for (const TAction &action : GenerateActions(seed, 60))
            fills += action.verb == QLatin1String("disk") && action.args.value(0) == "fill";
    // The seeds are fixed, so the count does not vary by chance between runs. A change to how
    // actions are drawn can still bring it down to 20 or below.
    EXPECT_GT(fills, 20);
    // An empty argument (an empty spin text), also last on a line read back from a file, and
    // one with spaces or quotes survive.
    TAction action { 5, QStringLiteral("spin"), { QStringLiteral("Width"), QString() } };
    TAction back;
    // The empty argument comes last, where a parser that trims the line or skips empty words would
    // lose it.
    ASSERT_TRUE(ParseAction(ActionText(action), &back));
    EXPECT_EQ(back.args, action.args);
    QList<TAction> read;
    // The spaces and newline added at the end must give neither one more argument nor a second
    // action.
    ASSERT_TRUE(ParseSequence(SequenceText({ action }) + QStringLiteral("  \n"), &read));
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].args, action.args);
    // Starts with a pair of quotes and holds spaces. It must come back as one argument, not as an
    // empty one followed by two words.
    action.args = QStringList { QStringLiteral("in"), QStringLiteral("\"\" a b") };
    ASSERT_TRUE(ParseAction(ActionText(action), &back));
    EXPECT_EQ(back.args, action.args);
    // A line whose first word is not a number must be refused.
    EXPECT_FALSE(ParseAction(QStringLiteral("x type in"), &back));
}

} // namespace
