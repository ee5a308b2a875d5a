/*
 * Turns one line of encoder output into a TEncoderLine that tells the job whether it is progress,
 * a known failure or neither. ParseEncoderLine looks for "size=" first and hands such a line to
 * ParseSizeField alone, so its text is not searched for errors. Any other line goes through
 * ErrorTextOf for a French message, and its ending then sets the write-failure flags separately.
 * Nothing is remembered between lines; TJobProgress::Take receives the result along with the line
 * itself.
 */
#include "UEncoderLine.h"

#include "UText.h"

#include <QRegularExpression>

// Trims blanks and control characters at both ends, as the progress text is shown trimmed.
static QString TrimBlanks(QStringView text)
{
    qsizetype begin = 0, end = text.size();
    // The limit on begin comes first so that an empty or all-blank text ends the loop without
    // reading past the end; the result is then empty.
    while (begin < end && text[begin].unicode() <= ' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= ' ')
        --end;
    return text.mid(begin, end - begin).toString();
}

static TEncoderLine ParseSizeField(QStringView afterSize)
{
    TEncoderLine result;
    // Only the 255 characters after "size=" are searched, so a unit further on counts as absent.
    const QString rest = TrimBlanks(afterSize.left(255));
    // ASCII only, so the unit's place in the upper-cased text is its place in the line.
    const QString upper = AsciiUpper(rest);
    // Older encoders print "kB", newer ones "KiB"; whichever comes first ends the number.
    const qsizetype kb = upper.indexOf(QLatin1String("KB"));
    const qsizetype kib = upper.indexOf(QLatin1String("KIB"));
    qsizetype unit = kb;
    // In "1024KiB time=00:00:01.00 bitrate= 800.0kbits/s" the search for "KB" finds the start of
    // "KBITS", far behind the number. Taking the earlier match, "KIB" at 4, leaves "1024".
    if (kib >= 0 && (kb < 0 || kib < kb))
        unit = kib;
    if (unit < 0) {
        result.kind = TEncoderLine::Kind::SizeWithoutUnit;
        return result;
    }
    result.kind = TEncoderLine::Kind::Progress;
    result.numberText = TrimBlanks(QStringView(rest).left(unit));
    bool ok = false;
    const qint64 value = result.numberText.toLongLong(&ok, 10);
    // Digits too large for qint64 also fail the conversion and give 0, while numberText keeps them
    // as printed.
    result.value = ok ? value : 0;
    return result;
}

static QString ErrorTextOf(const QString &line, const QString &inputArgument)
{
    static const QRegularExpression codecLine(
        QStringLiteral("Unsupported codec|Unknown encoder|Encoder \\S.* not found|Decoder \\(codec "
                       ".*\\) not found"));
    // The invalid-data message must be the whole line with this exact argument in front, so the
    // same words about another file are not taken for a bad input.
    if (line.contains(QLatin1String("Unknown format"))
        || line == inputArgument + QLatin1String(": Invalid data found when processing input"))
        return QStringLiteral("Format inconnu !");
    if (codecLine.match(line).hasMatch())
        return QStringLiteral("Codec non supporté");
    // What the system refused the encoder, as strerror words it at the end of the line.
    if (line.endsWith(QLatin1String("No space left on device")))
        return NoSpaceText();
    if (line.endsWith(QLatin1String("Cannot allocate memory")))
        return NoMemoryText();
    static const struct
    {
        const char *words;
        const char *text;
    } kRefusals[] = {
        { "Permission denied", "Impossible d'écrire la vidéo : accès refusé par le système." },
        { "Read-only file system",
          "Impossible d'écrire la vidéo : le disque est en lecture seule." },
        // A FAT32 memory stick holds no file of 4 Go or more.
        { "File too large",
          "La vidéo dépasse la plus grande taille de fichier que ce disque accepte (4 Go sur une "
          "clé au format FAT32)." },
        { "Input/output error",
          "Erreur de lecture ou d'écriture sur le disque : il est peut-être abîmé, ou a été "
          "retiré." },
    };
    // The table's texts hold accented letters in UTF-8, hence fromUtf8; the words compared are
    // plain ASCII.
    for (const auto &refusal : kRefusals)
        if (line.endsWith(QLatin1String(refusal.words)))
            return QString::fromUtf8(refusal.text);
    return QString();
}

QString NoSpaceText()
{
    return QStringLiteral(
        "Plus de place sur le disque : la conversion n'a pas pu écrire la vidéo.");
}

QString NoMemoryText()
{
    return QStringLiteral("Mémoire insuffisante : la conversion de cette vidéo demande plus de "
                          "mémoire que la machine n'en a.");
}

TEncoderLine ParseEncoderLine(const QString &line, const QString &inputArgument)
{
    const qsizetype size = line.indexOf(QLatin1String("size="));
    // 5 is the length of "size=". An "Lsize=" line lands here as well, since the search accepts
    // any character before the match.
    if (size >= 0)
        return ParseSizeField(QStringView(line).mid(size + 5));
    TEncoderLine result;
    result.error = ErrorTextOf(line, inputArgument);
    if (!result.error.isEmpty())
        result.kind = TEncoderLine::Kind::Error;
    result.diskFull = line.endsWith(QLatin1String("No space left on device"));
    // "Permission denied" gives an error text but leaves this false. An input/output error can
    // come from reading too, so it counts only when the line also contains "writ":
    // "av_interleaved_write_frame(): Input/output error" does, "in.mp4: Input/output error" does
    // not.
    result.writeFailed = result.diskFull || line.endsWith(QLatin1String("Read-only file system"))
        || line.endsWith(QLatin1String("File too large"))
        || (line.endsWith(QLatin1String("Input/output error"))
            && line.contains(QLatin1String("writ"), Qt::CaseInsensitive));
    return result;
}
