// The exerciser's own rules, so that a fault it reports is the program's and not its own.
#include "Actions.h"
#include "Rules.h"

#include <gtest/gtest.h>

namespace {

const QStringList kFolders
    = { QStringLiteral("/tmp/monde/vidéos d'entrée"), QStringLiteral("/tmp/monde") };

struct BoxCase
{
    const char *text;
    bool french;
};

const BoxCase kBoxes[] = {
    { "Absence fichier à convertir : /tmp/monde/vidéos d'entrée/absent.avi", true },
    { "Format inconnu !", true },
    { "Impossible de remplacer /tmp/monde/x.flv : Permission denied", true },
    { "La conversion a échoué (code 1).\nInvalid frame size", true },
    { "Fichier de réglages illisible : /tmp/monde/config/movarin/registry.reg", true },
    { "Echec à l'obtention des données pour 'Width'", true },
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

TEST_P(BoxText, FrenchOrNot)
{
    const QString problem = BoxTextProblem(QString::fromUtf8(GetParam().text), kFolders);
    EXPECT_EQ(problem.isEmpty(), GetParam().french) << problem.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Texts, BoxText, testing::ValuesIn(kBoxes));

const QByteArray kOriginal = "REGEDIT4\n; écrit à la main\n\n[HKEY_CURRENT_USER\\Software\\Autre]\n"
                             "\"Nom\"=\"valeur\"\n\"Compte\"=dword:0000002a\n\n"
                             "[HKEY_CURRENT_USER\\Software\\movarin]\n\n"
                             "[HKEY_CURRENT_USER\\Software\\movarin\\SETTINGS]\n"
                             "\"FrameRate\"=dword:0000001e\n";
const QString kKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\movarin");

QByteArray Saved(const QByteArray &width, const QByteArray &other = "\"Compte\"=dword:0000002a\n")
{
    return "REGEDIT4\n; écrit à la main\n\n[HKEY_CURRENT_USER\\Software\\Autre]\n"
           "\"Nom\"=\"valeur\"\n"
        + other
        + "\n[HKEY_CURRENT_USER\\Software\\movarin]\n\n"
          "[HKEY_CURRENT_USER\\Software\\movarin\\SETTINGS]\n\"FrameRate\"=\"25\"\n"
          "\"SoundRate\"=\"48\"\n\"BitRate\"=\"400\"\n\"Format\"=\"MP4\"\n\"Width\"="
        + width + "\n\"Height\"=dword:000000f0\n";
}

struct StoreCase
{
    const char *label;
    QByteArray now;
    bool withSaved;
    bool keeps;
};

const StoreCase kStores[] = {
    { "unchanged", kOriginal, false, true },
    { "saved", Saved("dword:00000140"), true, true },
    { "saved_negative", Saved("dword:ffffff9c"), true, false }, // -100 is not the saved 320
    { "saved_as_text", Saved("\"320\""), true, false },
    { "other_key_changed", Saved("dword:00000140", "\"Compte\"=dword:0000002b\n"), true, false },
    { "other_value_gone", Saved("dword:00000140", ""), true, false },
    { "garbage", QByteArray("\x01\x02not a store", 13), false, false },
    { "comment_gone", QByteArray(kOriginal).replace("; écrit à la main\n", ""), false, false },
};

class Store : public testing::TestWithParam<StoreCase>
{
};

TEST_P(Store, KeepsTheRules)
{
    std::optional<TSavedSettings> saved;
    if (GetParam().withSaved)
        saved = TSavedSettings { "25", "48", "400", "MP4", 320, 240 };
    const QString problem = StoreProblem(GetParam().now, kOriginal, kKey, saved);
    EXPECT_EQ(problem.isEmpty(), GetParam().keeps) << problem.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, Store, testing::ValuesIn(kStores),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(Actions, TextRoundTripAndSameDrawForSameSeed)
{
    for (std::uint64_t seed : { 1ull, 2ull, 977ull }) {
        const QList<TAction> actions = GenerateActions(seed, 60);
        ASSERT_EQ(actions.size(), 60);
        QList<TAction> parsed;
        ASSERT_TRUE(ParseSequence(SequenceText(actions), &parsed));
        ASSERT_EQ(parsed.size(), actions.size());
        for (qsizetype i = 0; i < actions.size(); ++i) {
            EXPECT_EQ(parsed[i].delayMs, actions[i].delayMs);
            EXPECT_EQ(parsed[i].verb, actions[i].verb);
            EXPECT_EQ(parsed[i].args, actions[i].args);
        }
        EXPECT_EQ(SequenceText(GenerateActions(seed, 60)), SequenceText(actions));
    }
    EXPECT_NE(SequenceText(GenerateActions(1, 60)), SequenceText(GenerateActions(2, 60)));
    // An empty argument (an empty spin text) and one with spaces survive.
    TAction action { 5, QStringLiteral("spin"), { QStringLiteral("Width"), QString() } };
    TAction back;
    ASSERT_TRUE(ParseAction(ActionText(action), &back));
    EXPECT_EQ(back.args, action.args);
    EXPECT_FALSE(ParseAction(QStringLiteral("x type in"), &back));
}

} // namespace
