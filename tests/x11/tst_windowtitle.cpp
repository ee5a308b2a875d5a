// Retitling a window: both title properties carry the new text.

#include "SessionTest.h"

namespace {

struct RetitleCase
{
    const char *label;
    const char *title;
    const char *legacyType; // WM_NAME's type: Latin-1 where it fits, else UTF-8
};
void PrintTo(const RetitleCase &c, std::ostream *os)
{
    *os << c.label;
}
// The accented letters of the second title all exist in Latin-1; the Cyrillic letters and the euro
// sign of the third do not, which calls for the other legacy type.
const RetitleCase kRetitleCases[] = {
    { "Plain", "vacances", "STRING" },
    { "Accented", "Vidéo d'été à Noël", "STRING" },
    { "BeyondLatin1", "Лето 2007 – €", "UTF8_STRING" },
};

class SetWindowTitleTest : public testing::TestWithParam<std::tuple<WmKind, RetitleCase>>
{
protected:
    void SetUp() override { StartSession(session, std::get<0>(GetParam())); }
    XSession session;
};

TEST_P(SetWindowTitleTest, SetsBothTitlesAndTheWindowIsFoundByIt)
{
    const RetitleCase &c = std::get<1>(GetParam());
    const QString title = QString::fromUtf8(c.title);
    XSession::WindowSpec spec;
    // Both properties start with the old title, so one that SetWindowTitle left alone would be
    // caught below.
    spec.netName = spec.wmName = "FFplay";
    const Window player = session.CreateWindow(spec);
    ASSERT_NE(player, None);

    SetWindowTitle(player, title);
    const auto netName = session.ReadText(player, "_NET_WM_NAME");
    // An assertion and not an expectation, because the optional is dereferenced next.
    ASSERT_TRUE(netName);
    EXPECT_EQ(netName->type, "UTF8_STRING");
    EXPECT_EQ(netName->bytes, std::string(c.title));
    const auto wmName = session.ReadText(player, "WM_NAME");
    ASSERT_TRUE(wmName);
    EXPECT_EQ(wmName->type, c.legacyType);
    // The type was compared with the table just above, so it may choose the expected encoding
    // here: é must be E9 as STRING and C3 A9 as UTF8_STRING.
    const QByteArray legacy = wmName->type == "STRING" ? title.toLatin1() : title.toUtf8();
    EXPECT_EQ(wmName->bytes, legacy.toStdString());

    EXPECT_EQ(FindSoon(title), player);
    // The old title must be gone from whatever the search reads, not just joined by the new one.
    EXPECT_EQ(FindWindowByTitle("FFplay"), 0u);
}

INSTANTIATE_TEST_SUITE_P(, SetWindowTitleTest,
                         testing::Combine(kEveryWindowManager, testing::ValuesIn(kRetitleCases)),
                         [](const testing::TestParamInfo<SetWindowTitleTest::ParamType> &info) {
                             return WmKindName(std::get<0>(info.param)) + "_"
                                 + std::get<1>(info.param).label;
                         });

} // namespace
