// How the tracks of an input are named in the video's dialog.

#include "UTrackNames.h"

#include <gtest/gtest.h>

namespace {

// The two- and three-letter tags of a language, in either case, give one name: "fre", "fra", "fr"
// and "FRE" all read "français". LanguageTitle gives the same word with a capital, for the start
// of a label.
TEST(TrackNames, LanguagesInFrenchWhicheverTagTheFileWrote)
{
    const struct
    {
        const char *tag;
        const char *name;
        const char *title;
    } cases[] = {
        { "fre", "français", "Français" },
        { "fra", "français", "Français" },
        { "fr", "français", "Français" },
        { "FRE", "français", "Français" },
        { "eng", "anglais", "Anglais" },
        { "en", "anglais", "Anglais" },
        { "ger", "allemand", "Allemand" },
        { "deu", "allemand", "Allemand" },
        { "dut", "néerlandais", "Néerlandais" },
        { "gre", "grec", "Grec" },
        { "baq", "basque", "Basque" },
        { "oci", "occitan", "Occitan" },
        // No language, or an unknown one: "und", "zxx".
        { "und", "", "" },
        { "zxx", "", "" },
        { "", "", "" },
        // A tag the program does not know is shown as written.
        { "tlh", "tlh", "Tlh" },
    };
    // The tags are plain ASCII, while the names hold accents and must be read as UTF-8.
    for (const auto &c : cases) {
        EXPECT_EQ(LanguageName(QString::fromLatin1(c.tag)), QString::fromUtf8(c.name)) << c.tag;
        EXPECT_EQ(LanguageTitle(QString::fromLatin1(c.tag)), QString::fromUtf8(c.title)) << c.tag;
    }
}

// Six and eight channels are shown as the layouts 5.1 and 7.1, other counts above two as a number.
// Zero gives an empty text, which lets a label leave that part out.
TEST(TrackNames, ChannelsAsAWord)
{
    const struct
    {
        int channels;
        const char *text;
    } cases[] = {
        { 0, "" },         { 1, "mono" }, { 2, "stéréo" }, { 3, "3 canaux" },
        { 4, "4 canaux" }, { 6, "5.1" },  { 8, "7.1" },    { 16, "16 canaux" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChannelsText(c.channels), QString::fromUtf8(c.text)) << c.channels;
}

// A label joins language, channels and title with a dash and skips the empty parts, so "fra" with
// 0 channels and no title is just "Français".
TEST(TrackNames, SoundTrackLabels)
{
    // The place counts from 1 among the sound tracks and is not the stream number: stream 7 at
    // place 3 is "Piste 3".
    const struct
    {
        TSoundTrack track;
        int place;
        const char *label;
    } cases[] = {
        { { 1, QStringLiteral("fre"), 2, QStringLiteral("Commentaires"), false },
          1,
          "Français — stéréo — Commentaires" },
        { { 2, QStringLiteral("eng"), 6, QString(), true }, 2, "Anglais — 5.1" },
        { { 2, QStringLiteral("fra"), 0, QString(), true }, 2, "Français" },
        // Without a language, its place among the sound tracks.
        { { 7, QString(), 1, QString(), false }, 3, "Piste 3 — mono" },
        { { 7, QStringLiteral("und"), 0, QStringLiteral("Voix off"), false },
          1,
          "Piste 1 — Voix off" },
        { { 4, QStringLiteral("tlh"), 8, QString(), false }, 2, "Tlh — 7.1" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(SoundTrackLabel(c.track, c.place), QString::fromUtf8(c.label)) << c.label;
}

// "Forcés" stands between the language and the title. The codec and the other two flags leave no
// trace in the label: a dvd_subtitle track without a language is simply "Sous-titres 2".
TEST(TrackNames, SubtitleTrackLabels)
{
    // The last of the three flags is the one that adds "Forcés"; the second row has the two before
    // it set and still reads "Français".
    const struct
    {
        TSubtitleTrack track;
        int place;
        const char *label;
    } cases[] = {
        { { 3, QStringLiteral("en"), QStringLiteral("Signes"), QStringLiteral("ass"), true, false,
            true },
          1,
          "Anglais — Forcés — Signes" },
        { { 3, QStringLiteral("fre"), QString(), QStringLiteral("subrip"), true, true, false },
          1,
          "Français" },
        { { 5, QString(), QString(), QStringLiteral("dvd_subtitle"), false, false, false },
          2,
          "Sous-titres 2" },
        { { 5, QStringLiteral("zxx"), QStringLiteral("SDH"), QStringLiteral("subrip"), true, false,
            true },
          4,
          "Sous-titres 4 — Forcés — SDH" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(SubtitleTrackLabel(c.track, c.place), QString::fromUtf8(c.label)) << c.label;
}

} // namespace
