// Finding a top-level window by its exact title, as the main window finds the player's.

#include "SessionTest.h"

namespace {

// RealPlayerTest shows that StartSession may skip or fail a test; GoogleTest then leaves the test
// body out, so the bodies use session without checking it.
class FindWindowTest : public testing::TestWithParam<WmKind>
{
protected:
    void SetUp() override { StartSession(session, GetParam()); }
    XSession session;
};

TEST_P(FindWindowTest, TakesOnlyTheExactTitle)
{
    // The title stays beside its window so that the second loop can look each decoy up by its own
    // title.
    std::vector<std::pair<QString, Window>> decoys;
    // The titles stray from FFplay by a longer or shorter word, by case, by a space after or
    // before, and by a leading phrase, so a match by prefix, substring, trimmed text or ignored
    // case would take one of them.
    for (const char *title :
         { "FFplay2", "FFpla", "ffplay", "FFplay ", " FFplay", "clip - FFplay" }) {
        XSession::WindowSpec decoy;
        decoy.netName = decoy.wmName = QString::fromUtf8(title);
        decoys.emplace_back(decoy.netName, session.CreateWindow(decoy));
        ASSERT_NE(decoys.back().second, None) << title;
    }
    EXPECT_EQ(FindWindowByTitle("FFplay"), 0u);
    // Each decoy is there to be found under its own title.
    for (const auto &[title, window] : decoys)
        EXPECT_EQ(FindSoon(title), window) << title.toStdString();

    XSession::WindowSpec spec;
    spec.netName = spec.wmName = "FFplay";
    const Window player = session.CreateWindow(spec);
    ASSERT_NE(player, None);
    EXPECT_EQ(FindSoon("FFplay"), player);
}

TEST_P(FindWindowTest, TakesAWindowOnceItIsShown)
{
    XSession::WindowSpec spec;
    spec.netName = spec.wmName = "FFplay";
    // The window exists and bears the title but is not mapped, so a search that went by title
    // alone would wrongly return it.
    spec.map = false;
    const Window player = session.CreateWindow(spec);
    ASSERT_NE(player, None);
    EXPECT_EQ(FindWindowByTitle("FFplay"), 0u);

    // Mapping is a request that a window manager may take over and carry out later, hence the wait
    // before the search.
    XMapWindow(session.display(), player);
    ASSERT_TRUE(session.WaitShown(player));
    EXPECT_EQ(FindSoon("FFplay"), player);
}

TEST_P(FindWindowTest, TakesTheNewestOfSeveral)
{
    XSession::WindowSpec spec;
    spec.netName = spec.wmName = "FFplay";
    // The older window is not kept in a variable: it need only exist with the same title, so that
    // nothing but its age sets it apart from newer.
    ASSERT_NE(session.CreateWindow(spec), None);
    const Window newer = session.CreateWindow(spec);
    ASSERT_NE(newer, None);
    EXPECT_EQ(FindSoon("FFplay"), newer);
}

INSTANTIATE_TEST_SUITE_P(, FindWindowTest, kEveryWindowManager, WmTestName);

// Which name is read: _NET_WM_NAME when present, else WM_NAME in its own encoding.
struct TitleCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char *label;
    const char *netName; // null: none
    const char *wmName; // null: none
    // Tells how the bytes of WM_NAME are encoded: é is the single byte E9 in a STRING but the two
    // bytes C3 A9 in a UTF8_STRING.
    const char *wmNameType;
    const char *query;
    bool found;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TitleCase; without it a failure would print the struct's raw bytes.
void PrintTo(const TitleCase &c, std::ostream *os)
{
    *os << c.label;
}
// Utf8NameWins asks for the legacy name while the other property says Autre: it must fail, since
// WM_NAME is no second chance once _NET_WM_NAME is there.
const TitleCase kTitleCases[] = {
    { "Utf8NameOnly", "Vidéo d'été", nullptr, "", "Vidéo d'été", true },
    { "Latin1LegacyName", nullptr, "Théâtre", "STRING", "Théâtre", true },
    { "Utf8LegacyName", nullptr, "Ωmega", "UTF8_STRING", "Ωmega", true },
    { "CompoundTextLegacyName", nullptr, "Fenêtre", "COMPOUND_TEXT", "Fenêtre", true },
    { "Utf8NameWins", "Autre", "FFplay", "STRING", "FFplay", false },
    { "Utf8NameWinsAgain", "FFplay", "Autre", "STRING", "FFplay", true },
    { "NoNameAtAll", nullptr, nullptr, "", "", false },
};

class FindWindowTitleTest : public testing::TestWithParam<TitleCase>
{
protected:
    void SetUp() override { StartSession(session, WmKind::NoManager); }
    XSession session;
};

TEST_P(FindWindowTitleTest, ReadsTheUtf8NameBeforeTheLegacyName)
{
    const TitleCase &c = GetParam();
    XSession::WindowSpec spec;
    if (c.netName)
        spec.netName = QString::fromUtf8(c.netName);
    if (c.wmName) {
        spec.wmName = QString::fromUtf8(c.wmName);
        spec.wmNameType = c.wmNameType;
    }
    const Window window = session.CreateWindow(spec);
    ASSERT_NE(window, None);
    EXPECT_EQ(FindWindowByTitle(QString::fromUtf8(c.query)), c.found ? window : 0u);
}

INSTANTIATE_TEST_SUITE_P(, FindWindowTitleTest, testing::ValuesIn(kTitleCases),
                         [](const testing::TestParamInfo<TitleCase> &info) {
                             return std::string(info.param.label);
                         });

} // namespace
