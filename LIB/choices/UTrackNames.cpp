/*
 * Turns language tags, channel counts and track flags into the French labels the user picks from.
 * Both label functions collect their parts in a list, language first, and join them with a dash,
 * so a missing detail leaves no stray separator. They get the language through LanguageTitle,
 * which capitalises what LanguageName finds; an empty result there makes them number the track
 * instead.
 */
#include "UTrackNames.h"

#include <QStringList>

QString LanguageName(const QString &tag)
{
    static const struct
    {
        const char *tags;
        const char *name;
    } kNames[] = {
        { "fre fra fr", "français" },
        { "eng en", "anglais" },
        { "ger deu de", "allemand" },
        { "spa es", "espagnol" },
        { "ita it", "italien" },
        { "por pt", "portugais" },
        { "dut nld nl", "néerlandais" },
        { "ara ar", "arabe" },
        { "jpn ja", "japonais" },
        { "chi zho zh", "chinois" },
        { "rus ru", "russe" },
        { "pol pl", "polonais" },
        { "tur tr", "turc" },
        { "kor ko", "coréen" },
        { "swe sv", "suédois" },
        { "gre ell el", "grec" },
        { "hin hi", "hindi" },
        { "cat ca", "catalan" },
        { "bre br", "breton" },
        { "baq eus eu", "basque" },
        { "oci oc", "occitan" },
    };
    const QString lower = tag.toLower();
    // Each entry's tags are split and compared whole, so "en" finds "eng en" but "e" finds
    // nothing. The names hold accents and must be read as UTF-8.
    for (const auto &known : kNames)
        if (QString::fromLatin1(known.tags).split(QLatin1Char(' ')).contains(lower))
            return QString::fromUtf8(known.name);
    // "und" and "zxx" say that the language is not known, or that there is none.
    if (lower == QLatin1String("und") || lower == QLatin1String("zxx"))
        return QString();
    // An unlisted tag keeps the case it was written in; an empty tag also ends here and stays
    // empty.
    return tag;
}

QString LanguageTitle(const QString &tag)
{
    QString name = LanguageName(tag);
    // Indexing the first character needs a non-empty string, and "und" gives an empty one.
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

QString ChannelsText(int channels)
{
    switch (channels) {
    case 0:
        return QString();
    case 1:
        return QStringLiteral("mono");
    case 2:
        return QStringLiteral("stéréo");
    case 6:
        return QStringLiteral("5.1");
    case 8:
        return QStringLiteral("7.1");
    default:
        return QStringLiteral("%1 canaux").arg(channels);
    }
}

namespace {

const QString kDash = QStringLiteral(" \u2014 ");

} // namespace

QString SoundTrackLabel(const TSoundTrack &track, int place)
{
    QStringList parts;
    const QString language = LanguageTitle(track.language);
    // For place 2, tag "und" and two channels, the label is "Piste 2 — stéréo".
    parts << (language.isEmpty() ? QStringLiteral("Piste %1").arg(place) : language);
    if (const QString channels = ChannelsText(track.channels); !channels.isEmpty())
        parts << channels;
    if (!track.title.isEmpty())
        parts << track.title;
    return parts.join(kDash);
}

QString SubtitleTrackLabel(const TSubtitleTrack &track, int place)
{
    QStringList parts;
    const QString language = LanguageTitle(track.language);
    parts << (language.isEmpty() ? QStringLiteral("Sous-titres %1").arg(place) : language);
    if (track.forced)
        parts << QStringLiteral("Forcés");
    if (!track.title.isEmpty())
        parts << track.title;
    return parts.join(kDash);
}
