#pragma once

#include "UInputProperties.h"

#include <QList>
#include <QString>

#include <optional>

// What the user chose for the video at hand: the part kept, its sound, its subtitles, its black
// bars. The choices belong to the video, not to the settings: they are never stored, and another
// input clears them. A batch takes the sound and subtitle choices as rules by language
// (TTrackRules), never the part or the bars.

// The picture's part kept by a crop, in the picture as shown (after its rotation), in pixels.
struct TCrop
{
    int width = 0;
    int height = 0;
    int x = 0;
    int y = 0;
    bool IsValid() const { return width > 0 && height > 0 && x >= 0 && y >= 0; }
    friend bool operator==(const TCrop &, const TCrop &) = default;
};

// How the subtitles are kept.
enum class TSubtitleUse {
    None, // not kept
    Beside, // a WebVTT file beside the output, with its base name (text tracks only)
    Burnt, // drawn into the picture
};

struct TVideoChoices
{
    double start = 0; // seconds from the video's start
    double end = -1; // seconds; below 0: the video's end
    bool noSound = false; // "Sans son"
    int soundStream = -1; // the sound track kept, by stream index; below 0: the input's default
    TSubtitleUse subtitles = TSubtitleUse::None;
    int subtitleStream = -1; // with subtitles: the track, by stream index
    std::optional<TCrop> crop; // the black bars removed
    bool HasCut() const { return start > 0 || end >= 0; }
    friend bool operator==(const TVideoChoices &, const TVideoChoices &) = default;
};

// The choices of a batch, applied to each video by language.
struct TTrackRules
{
    bool noSound = false;
    QString soundLanguage; // empty: each video's default track
    TSubtitleUse subtitles = TSubtitleUse::None;
    QString subtitleLanguage; // the language looked for; empty: the first track
    bool IsEmpty() const
    {
        return !noSound && soundLanguage.isEmpty() && subtitles == TSubtitleUse::None;
    }
    friend bool operator==(const TTrackRules &, const TTrackRules &) = default;
};

// The rules a video's choices stand for in a batch: the chosen tracks' languages.
TTrackRules RulesFrom(const TVideoChoices &choices, const TInputProperties &properties);
// A video's choices from the batch's rules: the sound track in the rule's language (else its
// default), the first subtitle track in the rule's language (a text track first when they are to
// go beside; a picture track can only be burnt, so a rule for beside skips it). No cut, no crop.
TVideoChoices ChoicesByRules(const TTrackRules &rules, const TInputProperties &properties);

// The entries of the dialog's lists, in order, with what choosing each means.
struct TSoundEntry
{
    QString text;
    int stream = -1; // below 0 with noSound
    bool noSound = false;
};
// Each sound track ("Français — stéréo — Commentaires"), then "Sans son"; selected: the index of
// the input's default (the track ParseProbedInput chose).
QList<TSoundEntry> SoundEntries(const TInputProperties &properties, int *selected = nullptr);

struct TSubtitleEntry
{
    QString text;
    int stream = -1;
    TSubtitleUse use = TSubtitleUse::None;
};
// "Aucun", then for each text track "… (à part, WebVTT)" and "… (incrusté)", for each picture
// track only "… (incrusté)".
QList<TSubtitleEntry> SubtitleEntries(const TInputProperties &properties);

// What the choices leave wrong for this input, in French (a cut outside the video, a track it
// does not have, subtitles beside from a picture track); empty when they can be kept.
QString ChoicesProblem(const TVideoChoices &choices, const TInputProperties &properties);

// The input as the encode sees it once the choices apply: its length is the kept part's, its
// sound the chosen track (none with "Sans son"). Everything else as read.
TInputProperties ChosenInput(const TInputProperties &properties, const TVideoChoices &choices);

// The subtitle file beside an output: "clip.vtt" beside "clip.mp4".
QString SubtitleFileFor(const QString &output);
