/*
 * Moves a user's track choices between one video and a batch, lists what can be chosen, and checks
 * and applies the result. Stream indexes mean something only within one input, so RulesFrom turns
 * them into languages and ChoicesByRules looks those up again in another input's tracks.
 * ChosenInput does not report a missing track or a bad cut; ChoicesProblem is what finds those.
 */
#include "UVideoChoices.h"

#include "UTimeField.h"
#include "UTrackNames.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// The same language, whichever of its tags a file wrote ("fre", "fra", "fr").
bool SameLanguage(const QString &a, const QString &b)
{
    // A track without a tag matches nothing, not even another track without one.
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (a.compare(b, Qt::CaseInsensitive) == 0)
        return true;
    // "und" and "zxx" name no language: they match no other tag.
    const QString name = LanguageName(a);
    // "fre" and "fr" differ as text but both give "français". Unlisted tags come back unchanged,
    // so they match only through the comparison above.
    return !name.isEmpty() && name == LanguageName(b);
}

// The pointer returned leads into the list held by properties: it is valid only while that list
// lives unchanged. Null when no track has this stream index, as with -1.
const TSoundTrack *SoundTrack(const TInputProperties &properties, int stream)
{
    for (const TSoundTrack &track : properties.soundTrackList)
        if (track.stream == stream)
            return &track;
    return nullptr;
}

const TSubtitleTrack *SubtitleTrack(const TInputProperties &properties, int stream)
{
    for (const TSubtitleTrack &track : properties.subtitleTrackList)
        if (track.stream == stream)
            return &track;
    return nullptr;
}

} // namespace

TTrackRules RulesFrom(const TVideoChoices &choices, const TInputProperties &properties)
{
    TTrackRules rules;
    rules.noSound = choices.noSound;
    // Choosing the input's default track leaves the language empty, so each video of the batch
    // keeps its own default rather than being searched for this one's language.
    if (const TSoundTrack *track = SoundTrack(properties, choices.soundStream);
        track && !choices.noSound && choices.soundStream != properties.soundStream)
        rules.soundLanguage = track->language;
    if (const TSubtitleTrack *track = SubtitleTrack(properties, choices.subtitleStream);
        track && choices.subtitles != TSubtitleUse::None) {
        rules.subtitles = choices.subtitles;
        rules.subtitleLanguage = track->language;
    }
    return rules;
}

TVideoChoices ChoicesByRules(const TTrackRules &rules, const TInputProperties &properties)
{
    TVideoChoices choices;
    choices.noSound = rules.noSound;
    // The first track in the language wins. Without a match soundStream stays at -1, which stands
    // for the input's default.
    if (!rules.noSound && !rules.soundLanguage.isEmpty())
        for (const TSoundTrack &track : properties.soundTrackList)
            if (SameLanguage(track.language, rules.soundLanguage)) {
                choices.soundStream = track.stream;
                break;
            }
    if (rules.subtitles == TSubtitleUse::None)
        return choices;
    const TSubtitleTrack *found = nullptr;
    // One pass keeps the best track so far, and on a tie the earlier one. With a forced text
    // track, a full picture track and a full text track in the language, a burnt rule takes each
    // in turn and ends on the third. Being full counts before being text: a forced text track
    // never replaces a full picture track.
    for (const TSubtitleTrack &track : properties.subtitleTrackList) {
        if (rules.subtitles == TSubtitleUse::Beside && !track.text)
            continue;
        if (!rules.subtitleLanguage.isEmpty()
            && !SameLanguage(track.language, rules.subtitleLanguage))
            continue;
        // Of the tracks in the language, a full one before forced signs, a text one first.
        if (!found || (found->forced && !track.forced)
            || (found->forced == track.forced && !found->text && track.text))
            found = &track;
    }
    // When no track fits, the choices stay at no subtitles, so the rule's use is never set without
    // a stream to go with it.
    if (found) {
        choices.subtitles = rules.subtitles;
        choices.subtitleStream = found->stream;
    }
    return choices;
}

QList<TSoundEntry> SoundEntries(const TInputProperties &properties, int *selected)
{
    QList<TSoundEntry> entries;
    int chosen = -1;
    for (qsizetype i = 0; i < properties.soundTrackList.size(); ++i) {
        const TSoundTrack &track = properties.soundTrackList.at(i);
        if (track.stream == properties.soundStream)
            chosen = int(entries.size());
        // The place shown counts from 1 in the list, while the entry carries the stream index,
        // which can differ from it.
        entries << TSoundEntry { SoundTrackLabel(track, int(i) + 1), track.stream, false };
    }
    entries << TSoundEntry { QStringLiteral("Sans son"), -1, true };
    // Without a default among the tracks, the first entry is selected: the first track, or "Sans
    // son" when there are no tracks.
    if (selected)
        *selected = chosen >= 0 ? chosen : 0;
    return entries;
}

QList<TSubtitleEntry> SubtitleEntries(const TInputProperties &properties)
{
    QList<TSubtitleEntry> entries;
    entries << TSubtitleEntry { QStringLiteral("Aucun"), -1, TSubtitleUse::None };
    for (qsizetype i = 0; i < properties.subtitleTrackList.size(); ++i) {
        const TSubtitleTrack &track = properties.subtitleTrackList.at(i);
        const QString label = SubtitleTrackLabel(track, int(i) + 1);
        if (track.text)
            entries << TSubtitleEntry { label + QStringLiteral(" (à part, WebVTT)"), track.stream,
                                        TSubtitleUse::Beside };
        entries << TSubtitleEntry { label + QStringLiteral(" (incrusté)"), track.stream,
                                    TSubtitleUse::Burnt };
    }
    return entries;
}

QString ChoicesProblem(const TVideoChoices &choices, const TInputProperties &properties)
{
    // The times go back to text so that ReadCutFields judges them by the same rules as typed
    // fields. A start of 0 and an end below 0 become empty text, its way of saying the video's own
    // start and end; an end of 62.5 becomes "1:02.5".
    const QString start = choices.start > 0 ? TimeText(choices.start) : QString();
    const QString end = choices.end >= 0 ? TimeText(choices.end) : QString();
    if (const TCutFields cut = ReadCutFields(start, end, properties.duration);
        !cut.problem.isEmpty())
        return cut.problem;
    // A stream below 0 asks for the default and needs no lookup; with "Sans son" the stream is not
    // looked at.
    if (!choices.noSound && choices.soundStream >= 0
        && !SoundTrack(properties, choices.soundStream))
        return QStringLiteral("La piste son choisie n'est pas dans cette vidéo.");
    if (choices.subtitles != TSubtitleUse::None) {
        const TSubtitleTrack *track = SubtitleTrack(properties, choices.subtitleStream);
        if (!track)
            return QStringLiteral("Les sous-titres choisis ne sont pas dans cette vidéo.");
        if (choices.subtitles == TSubtitleUse::Beside && !track->text)
            return QStringLiteral("Ces sous-titres sont des images : ils ne peuvent qu'être "
                                  "incrustés.");
    }
    return QString();
}

TInputProperties ChosenInput(const TInputProperties &properties, const TVideoChoices &choices)
{
    TInputProperties chosen = properties;
    const double start = std::max(0.0, choices.start);
    // For a video of 100 s, a cut from 10 to 30 lasts 20, and one from 10 without an end lasts 90.
    // With an unknown duration and no end, the duration stays as read.
    if (choices.end >= 0 && choices.end > start)
        chosen.duration = choices.end - start;
    else if (properties.duration > 0 && start > 0)
        chosen.duration = std::max(0.0, properties.duration - start);
    // The four sound fields change together, so that none still describes the track left out. A
    // stream that is not found, such as -1, leaves the input's default sound as read.
    if (choices.noSound) {
        chosen.hasSound = false;
        chosen.soundStream = -1;
        chosen.soundChannels = 0;
        chosen.soundLanguage.clear();
    } else if (const TSoundTrack *track = SoundTrack(properties, choices.soundStream)) {
        chosen.hasSound = true;
        chosen.soundStream = track->stream;
        chosen.soundChannels = track->channels;
        chosen.soundLanguage = track->language;
    }
    return chosen;
}

QString SubtitleFileFor(const QString &output)
{
    const QFileInfo info(output);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes: "a.b.mp4" gives "a.b.vtt". A dot in first place starts a
    // hidden file's name, not an extension, so ".clip" gives ".clip.vtt".
    const QString base = dot > 0 ? name.left(dot) : name;
    return info.dir().filePath(base + QStringLiteral(".vtt"));
}
