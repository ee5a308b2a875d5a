// The choices of the video at hand: the dialog's lists and their default, the rules a batch
// takes from them, what is wrong with them and the input the encode sees once they apply.

#include "UVideoChoices.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it must stay outside the unnamed
// namespace below; inside it, a failed comparison would no longer print the rules in words.
static void PrintTo(const TTrackRules &r, std::ostream *os)
{
    *os << (r.noSound ? "no sound " : "") << "sound '" << r.soundLanguage.toStdString()
        << "' subtitles " << int(r.subtitles) << " '" << r.subtitleLanguage.toStdString() << "'";
}

namespace {

// With the defaults, the rules concern the sound alone: no subtitle use and no subtitle language.
TTrackRules Rules(bool noSound, const char *sound, TSubtitleUse use = TSubtitleUse::None,
                  const char *subtitles = "")
{
    return { noSound, QString::fromLatin1(sound), use, QString::fromLatin1(subtitles) };
}

// An end of -1 means up to the end of the video, and a sound of -1 keeps the default track.
// Subtitles and crop stay as TVideoChoices sets them.
TVideoChoices Chosen(double start, double end, int sound = -1, bool noSound = false)
{
    TVideoChoices c;
    c.start = start;
    c.end = end;
    c.soundStream = sound;
    c.noSound = noSound;
    return c;
}

// The values go in by position, so a field added to or moved in TSoundTrack has to be followed
// here.
TSoundTrack Sound(int stream, const char *language, int channels, const char *title = "",
                  bool isDefault = false)
{
    return { stream, QString::fromUtf8(language), channels, QString::fromUtf8(title), isDefault };
}

// The codec name is derived from the text flag so that the two agree: subrip for text,
// hdmv_pgs_subtitle for pictures. That flag decides whether a track can go beside the video.
TSubtitleTrack Subtitles(int stream, const char *language, bool text, bool forced = false,
                         const char *title = "")
{
    return { stream,
             QString::fromUtf8(language),
             QString::fromUtf8(title),
             QString::fromLatin1(text ? "subrip" : "hdmv_pgs_subtitle"),
             text,
             false,
             forced };
}

// A ten-minute film: English 5.1 by default, a French stereo commentary, a track without a
// language; French text subtitles, forced English signs, French picture subtitles.
TInputProperties Film()
{
    // Stream numbers run through the whole file: 0 is the picture, 1 to 3 the sound, 4 to 6 the
    // subtitles. The tests below use 9 for a track the film lacks.
    TInputProperties p;
    p.hasVideo = true;
    p.videoStream = 0;
    p.width = 1920;
    p.height = 1080;
    p.duration = 600;
    p.hasSound = true;
    p.soundStream = 1;
    p.soundChannels = 6;
    p.soundLanguage = QStringLiteral("eng");
    // The first track repeats the stream, channels and language set just above, as it is the
    // default. Change them together, or the expected labels and the input seen by the encode no
    // longer agree.
    p.soundTrackList
        = { Sound(1, "eng", 6, "", true), Sound(2, "fra", 2, "Commentaires"), Sound(3, "", 1) };
    p.soundTracks = 3;
    p.subtitleTrackList = { Subtitles(4, "fre", true), Subtitles(5, "eng", true, true, "Signes"),
                            Subtitles(6, "fre", false) };
    p.subtitleTracks = 3;
    return p;
}

// The entries keep the order of the track list and "Sans son" closes them, with stream -1 and
// noSound set. The selection is an index into the entries, not a stream number.
TEST(VideoChoices, SoundEntriesEachTrackThenNoSoundWithTheDefaultSelected)
{
    // It starts at -1, which is no valid index, so a call that left it unset would fail the check
    // on it.
    int selected = -1;
    const QList<TSoundEntry> entries = SoundEntries(Film(), &selected);
    // This has to stop the test on a mismatch, because the loop below reads four entries.
    ASSERT_EQ(entries.size(), 4);
    const struct
    {
        const char *text;
        int stream;
        bool noSound;
    } expected[] = {
        { "Anglais — 5.1", 1, false },
        { "Français — stéréo — Commentaires", 2, false },
        { "Piste 3 — mono", 3, false },
        { "Sans son", -1, true },
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(entries.at(i).text, QString::fromUtf8(expected[i].text)) << i;
        EXPECT_EQ(entries.at(i).stream, expected[i].stream) << i;
        EXPECT_EQ(entries.at(i).noSound, expected[i].noSound) << i;
    }
    EXPECT_EQ(selected, 0);

    // The default the prober chose, wherever it is in the list.
    TInputProperties french = Film();
    // Track 1 still carries the default flag, so index 1 shows that the selection follows
    // soundStream and not that flag.
    french.soundStream = 2;
    SoundEntries(french, &selected);
    EXPECT_EQ(selected, 1);

    // Without sound tracks, only "Sans son", selected.
    TInputProperties silent = Film();
    silent.hasSound = false;
    silent.soundStream = -1;
    silent.soundTrackList.clear();
    const QList<TSoundEntry> none = SoundEntries(silent, &selected);
    ASSERT_EQ(none.size(), 1);
    EXPECT_TRUE(none.at(0).noSound);
    EXPECT_EQ(selected, 0);
    // No one asks for the selection.
    EXPECT_EQ(SoundEntries(Film()).size(), 4);
}

// A text track gives two entries, beside then burnt, and a picture track one. For the film that
// makes 1 + 2 + 2 + 1 = 6, with "Aucun" first.
TEST(VideoChoices, SubtitleEntriesNoneThenBesideAndBurntPicturesOnlyBurnt)
{
    const QList<TSubtitleEntry> entries = SubtitleEntries(Film());
    const struct
    {
        const char *text;
        int stream;
        TSubtitleUse use;
    } expected[] = {
        { "Aucun", -1, TSubtitleUse::None },
        { "Français (à part, WebVTT)", 4, TSubtitleUse::Beside },
        { "Français (incrusté)", 4, TSubtitleUse::Burnt },
        { "Anglais — Forcés — Signes (à part, WebVTT)", 5, TSubtitleUse::Beside },
        { "Anglais — Forcés — Signes (incrusté)", 5, TSubtitleUse::Burnt },
        { "Français (incrusté)", 6, TSubtitleUse::Burnt },
    };
    ASSERT_EQ(entries.size(), std::size(expected));
    // Indexes are safe here since the sizes were asserted equal.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries.at(i).text, QString::fromUtf8(expected[i].text)) << i;
        EXPECT_EQ(entries.at(i).stream, expected[i].stream) << i;
        EXPECT_EQ(entries.at(i).use, expected[i].use) << i;
    }
    TInputProperties bare = Film();
    // Stream 9 is named "Sous-titres 1": without a language, the label takes the track's place in
    // the list.
    bare.subtitleTrackList = { Subtitles(9, "", true) };
    const QList<TSubtitleEntry> unnamed = SubtitleEntries(bare);
    ASSERT_EQ(unnamed.size(), 3);
    EXPECT_EQ(unnamed.at(1).text, QStringLiteral("Sous-titres 1 (à part, WebVTT)"));
    // "Aucun" is offered even when there is nothing else to choose.
    bare.subtitleTrackList.clear();
    EXPECT_EQ(SubtitleEntries(bare).size(), 1);
}

// Stream numbers mean nothing in another video, so what a batch carries over is the language. The
// tag is kept as the file wrote it: "fra" from sound track 2, "fre" from subtitle track 4.
TEST(VideoChoices, RulesAreTheChosenTracksLanguages)
{
    const TInputProperties film = Film();
    // Builds choices that differ in tracks alone. The cut and crop are set in all the cases, so a
    // rule made from either would break the rows that expect empty rules.
    const auto choices = [](int sound, TSubtitleUse use = TSubtitleUse::None, int subtitles = -1,
                            bool noSound = false) {
        TVideoChoices c;
        c.soundStream = sound;
        c.noSound = noSound;
        c.subtitles = use;
        c.subtitleStream = subtitles;
        // A cut and a crop belong to this video only.
        c.start = 10;
        c.end = 20;
        c.crop = TCrop { 1920, 800, 0, 140 };
        return c;
    };
    // Choices that cannot be carried over come out as no rule: a track without a language, a
    // stream the film lacks, or subtitles with a stream but no use. "No sound" also drops the
    // language of the track chosen with it.
    const struct
    {
        const char *name;
        TVideoChoices choices;
        TTrackRules expected;
    } cases[] = {
        { "nothing chosen", choices(-1), Rules(false, "", TSubtitleUse::None, "") },
        // The default kept is no rule: each video keeps its own default.
        { "the default track", choices(1), Rules(false, "", TSubtitleUse::None, "") },
        { "another track", choices(2), Rules(false, "fra", TSubtitleUse::None, "") },
        { "a track without a language", choices(3), Rules(false, "", TSubtitleUse::None, "") },
        { "no sound", choices(2, TSubtitleUse::None, -1, true),
          Rules(true, "", TSubtitleUse::None, "") },
        { "subtitles beside", choices(-1, TSubtitleUse::Beside, 4),
          Rules(false, "", TSubtitleUse::Beside, "fre") },
        { "subtitles burnt", choices(2, TSubtitleUse::Burnt, 6),
          Rules(false, "fra", TSubtitleUse::Burnt, "fre") },
        { "a track the video lacks", choices(9, TSubtitleUse::Burnt, 9),
          Rules(false, "", TSubtitleUse::None, "") },
        { "a track but no use", choices(-1, TSubtitleUse::None, 4),
          Rules(false, "", TSubtitleUse::None, "") },
    };
    for (const auto &c : cases) {
        const TTrackRules made = RulesFrom(c.choices, film);
        EXPECT_EQ(made, c.expected) << c.name;
        // IsEmpty must agree with a comparison to default rules, whichever way the rules were
        // made.
        EXPECT_EQ(made.IsEmpty(), c.expected == TTrackRules {}) << c.name;
    }
}

// Goes the other way from RulesFrom: languages in, stream numbers of this video out. Tags match by
// language and not by spelling, so the rule "fra" finds the track tagged "FR".
TEST(VideoChoices, ABatchsVideoTakesTheRulesByLanguage)
{
    // The next video of the batch writes its tags otherwise, and orders its tracks otherwise.
    TInputProperties other;
    other.hasVideo = true;
    other.videoStream = 0;
    other.duration = 300;
    other.hasSound = true;
    other.soundStream = 1;
    // Tracks 2 and 3 are both French. The rule takes 2, the first in the list, although 3 has more
    // channels.
    other.soundTrackList = { Sound(1, "ger", 2, "", true), Sound(2, "FR", 2), Sound(3, "fre", 6),
                             Sound(4, "en", 2) };
    // French comes as full pictures (5), forced text (6) and full text (7), so the right answer is
    // the last of the three. A choice by list order alone would give 5, or 6 when the subtitles go
    // beside.
    other.subtitleTrackList
        = { Subtitles(5, "fra", false), Subtitles(6, "fr", true, true),  Subtitles(7, "fr", true),
            Subtitles(8, "eng", false), Subtitles(9, "deu", true, true), Subtitles(10, "", true) };
    // -1 stands for the video's default sound track or for no subtitle track. When no track suits
    // the rule, the use falls back to None as well, so Beside or Burnt never comes with stream -1.
    const struct
    {
        const char *name;
        TTrackRules rules;
        bool noSound;
        int sound;
        TSubtitleUse use;
        int subtitles;
    } cases[] = {
        { "no rules", {}, false, -1, TSubtitleUse::None, -1 },
        { "French, the first in the language", Rules(false, "fra"), false, 2, TSubtitleUse::None,
          -1 },
        { "English from its long tag", Rules(false, "eng"), false, 4, TSubtitleUse::None, -1 },
        { "a language the video lacks keeps its default", Rules(false, "jpn"), false, -1,
          TSubtitleUse::None, -1 },
        { "no sound", Rules(true, "fre"), true, -1, TSubtitleUse::None, -1 },
        // Beside: the picture track is skipped, the full text track before the forced one.
        { "French beside", Rules(false, "", TSubtitleUse::Beside, "fre"), false, -1,
          TSubtitleUse::Beside, 7 },
        // Burnt: a full track before forced signs, then text before pictures.
        { "French burnt", Rules(false, "", TSubtitleUse::Burnt, "fre"), false, -1,
          TSubtitleUse::Burnt, 7 },
        { "English burnt: only pictures", Rules(false, "", TSubtitleUse::Burnt, "en"), false, -1,
          TSubtitleUse::Burnt, 8 },
        { "English beside: none can be", Rules(false, "", TSubtitleUse::Beside, "en"), false, -1,
          TSubtitleUse::None, -1 },
        { "German: only forced signs", Rules(false, "", TSubtitleUse::Beside, "ger"), false, -1,
          TSubtitleUse::Beside, 9 },
        { "no language: the first full text track", Rules(false, "", TSubtitleUse::Beside), false,
          -1, TSubtitleUse::Beside, 7 },
        { "a language the video lacks", Rules(false, "", TSubtitleUse::Burnt, "ita"), false, -1,
          TSubtitleUse::None, -1 },
    };
    for (const auto &c : cases) {
        const TVideoChoices made = ChoicesByRules(c.rules, other);
        EXPECT_EQ(made.noSound, c.noSound) << c.name;
        EXPECT_EQ(made.soundStream, c.sound) << c.name;
        EXPECT_EQ(made.subtitles, c.use) << c.name;
        EXPECT_EQ(made.subtitleStream, c.subtitles) << c.name;
        // Never a cut or a crop: those belong to the video they were chosen on.
        EXPECT_FALSE(made.HasCut()) << c.name;
        EXPECT_FALSE(made.crop.has_value()) << c.name;
        // Choices made by rules must pass the check on the video they were made for, even where
        // its tracks do not suit the rule.
        EXPECT_EQ(ChoicesProblem(made, other), QString()) << c.name;
    }
}

// An empty text means the choices can be applied. The wording for the part is the same as for the
// time fields of the dialog.
TEST(VideoChoices, WhatIsWrongWithTheChoicesForThisInput)
{
    // Same as Chosen, with the subtitle use and stream added.
    const auto choices = [](double start, double end, int sound = -1, bool noSound = false,
                            TSubtitleUse use = TSubtitleUse::None, int subtitles = -1) {
        TVideoChoices c;
        c.start = start;
        c.end = end;
        c.soundStream = sound;
        c.noSound = noSound;
        c.subtitles = use;
        c.subtitleStream = subtitles;
        return c;
    };
    // The bounds differ: an end of 600 is accepted on a 600-second film, a start of 600 is not, as
    // nothing would be left. Stream 2 exists in the film but is a sound track, so it is refused as
    // subtitles. With noSound set, the missing sound track 9 no longer matters.
    const struct
    {
        const char *name;
        TVideoChoices choices;
        const char *problem;
    } cases[] = {
        { "none", choices(0, -1), "" },
        { "a part", choices(20, 60.5, 2), "" },
        { "to the very end", choices(0, 600), "" },
        { "start beyond", choices(600, -1),
          "Début : la vidéo dure 10:00, le début doit venir avant." },
        { "end beyond", choices(0, 601), "Fin : la vidéo dure 10:00, la fin ne peut venir après." },
        { "end before start", choices(60, 30), "Fin : la fin doit venir après le début (1:00)." },
        { "end at start", choices(60, 60), "Fin : la fin doit venir après le début (1:00)." },
        { "a sound track it lacks", choices(0, -1, 9),
          "La piste son choisie n'est pas dans cette vidéo." },
        { "no sound, whatever the track", choices(0, -1, 9, true), "" },
        { "subtitles it lacks", choices(0, -1, -1, false, TSubtitleUse::Burnt, 2),
          "Les sous-titres choisis ne sont pas dans cette vidéo." },
        { "subtitles without a track", choices(0, -1, -1, false, TSubtitleUse::Beside, -1),
          "Les sous-titres choisis ne sont pas dans cette vidéo." },
        { "pictures beside", choices(0, -1, -1, false, TSubtitleUse::Beside, 6),
          "Ces sous-titres sont des images : ils ne peuvent qu'être incrustés." },
        { "pictures burnt", choices(0, -1, -1, false, TSubtitleUse::Burnt, 6), "" },
        { "text beside", choices(0, -1, -1, false, TSubtitleUse::Beside, 4), "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(ChoicesProblem(c.choices, Film()), QString::fromUtf8(c.problem)) << c.name;

    // A length not known: the part's order only.
    TInputProperties unknown = Film();
    // Any duration check would refuse 5000 to 6000 on the ten-minute film; with the length
    // unknown, the part passes, and only an end at or before the start is a problem.
    unknown.duration = -1;
    EXPECT_EQ(ChoicesProblem(choices(5000, 6000), unknown), QString());
    EXPECT_EQ(ChoicesProblem(choices(60, 30), unknown),
              QStringLiteral("Fin : la fin doit venir après le début (1:00)."));
}

// ChosenInput returns the input as the encode must count it: the length is that of the part, and
// the sound fields describe the chosen track.
TEST(VideoChoices, TheInputTheEncodeSees)
{
    // The length is end minus start, with the film's own end where none is chosen: 60.5 - 20 =
    // 40.5, and 600 - 580 = 20. A missing sound track falls back to the default, whereas
    // ChoicesProblem reports it. noSound wins over a chosen track and clears the stream, channels
    // and language.
    const struct
    {
        const char *name;
        TVideoChoices choices;
        double duration;
        bool hasSound;
        int soundStream, soundChannels;
        const char *language;
    } cases[] = {
        { "nothing chosen", {}, 600, true, 1, 6, "eng" },
        { "a part", Chosen(20, 60.5), 40.5, true, 1, 6, "eng" },
        { "from a time on", Chosen(580, -1), 20, true, 1, 6, "eng" },
        { "up to a time", Chosen(0, 30), 30, true, 1, 6, "eng" },
        { "another track", Chosen(0, -1, 2), 600, true, 2, 2, "fra" },
        { "a track without a language", Chosen(0, -1, 3), 600, true, 3, 1, "" },
        { "a track it lacks: the default", Chosen(0, -1, 9), 600, true, 1, 6, "eng" },
        { "no sound", Chosen(0, -1, 2, true), 600, false, -1, 0, "" },
    };
    const TInputProperties film = Film();
    for (const auto &c : cases) {
        const TInputProperties seen = ChosenInput(film, c.choices);
        EXPECT_DOUBLE_EQ(seen.duration, c.duration) << c.name;
        EXPECT_EQ(seen.hasSound, c.hasSound) << c.name;
        EXPECT_EQ(seen.soundStream, c.soundStream) << c.name;
        EXPECT_EQ(seen.soundChannels, c.soundChannels) << c.name;
        EXPECT_EQ(seen.soundLanguage, QString::fromLatin1(c.language)) << c.name;
        // The rest as read.
        EXPECT_EQ(seen.videoStream, film.videoStream) << c.name;
        EXPECT_EQ(seen.width, film.width) << c.name;
        // The track lists stay whole, even without sound.
        EXPECT_EQ(seen.soundTrackList, film.soundTrackList) << c.name;
        EXPECT_EQ(seen.subtitleTrackList, film.subtitleTrackList) << c.name;
    }
    // A length not known stays unknown from a time on, and is the part's with both ends.
    TInputProperties unknown = film;
    unknown.duration = -1;
    // With no end and no length there is nothing to subtract from, so the result must stay
    // negative instead of becoming a false length such as -1 - 20 taken for a time. With both
    // ends, 50 - 20 = 30 needs no length.
    EXPECT_LT(ChosenInput(unknown, Chosen(20, -1)).duration, 0);
    EXPECT_DOUBLE_EQ(ChosenInput(unknown, Chosen(20, 50)).duration, 30);
}

// Only the last suffix of the file name is replaced, so "a.b.flv" becomes "a.b.vtt". A dot in a
// folder name or at the start of the file name begins no suffix: "/out.d/clip" and "/out/.clip"
// just get ".vtt" added.
TEST(VideoChoices, SubtitlesBesideTheOutputUnderItsBaseName)
{
    const struct
    {
        const char *output;
        const char *file;
    } cases[] = {
        { "/home/anne/Vidéos/clip.mp4", "/home/anne/Vidéos/clip.vtt" },
        { "/out/clip.webm", "/out/clip.vtt" },
        { "/out/a.b.flv", "/out/a.b.vtt" },
        { "/out.d/clip", "/out.d/clip.vtt" },
        { "/out/.clip", "/out/.clip.vtt" },
        { "/out/mes vacances [2024].mp4", "/out/mes vacances [2024].vtt" },
    };
    // The paths go through UTF-8 because folder names may hold accents, as in "Vidéos".
    for (const auto &c : cases)
        EXPECT_EQ(SubtitleFileFor(QString::fromUtf8(c.output)), QString::fromUtf8(c.file))
            << c.output;
}

} // namespace
