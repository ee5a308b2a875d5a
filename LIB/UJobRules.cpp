#include "UJobRules.h"

#include "DTools.h"

#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>

qint64 GetFileSizeKB(const QString &path)
{
    struct stat st;
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        throw ERunTimeError(
            QStringLiteral("Impossible de lire la taille du fichier %1").arg(path).toStdString());
    return st.st_size / 1000;
}

QString SoundRateArgument(const QString &soundRate)
{
    if (soundRate == QLatin1String("44.1"))
        return QStringLiteral("44100");
    return soundRate + QLatin1String("000");
}

QString EncoderPathArgument(const QString &path)
{
    // "file:" keeps a path with a colon from being taken for a protocol, and a leading '-'
    // from being taken for an option.
    return QLatin1String("file:") + path;
}

QStringList BuildEncoderArgs(const QString &convertExe, const QString &input, const QString &output,
                             const TConversionSettings &settings)
{
    // -nostdin: the encoder must never wait on the input that nobody writes.
    return { convertExe,
             QStringLiteral("-nostdin"),
             QStringLiteral("-i"),
             EncoderPathArgument(input),
             QStringLiteral("-s"),
             QStringLiteral("%1x%2").arg(settings.Width).arg(settings.Height),
             QStringLiteral("-b:a"),
             QStringLiteral("56k"),
             QStringLiteral("-ar"),
             SoundRateArgument(settings.SoundRate),
             QStringLiteral("-b:v"),
             settings.BitRate + QLatin1Char('k'),
             QStringLiteral("-r"),
             settings.FrameRate,
             QStringLiteral("-f"),
             QStringLiteral("flv"),
             EncoderPathArgument(output) };
}

// Trims blanks and control characters at both ends, as the progress text is shown trimmed.
static QString TrimBlanks(QStringView text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= ' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= ' ')
        --end;
    return text.mid(begin, end - begin).toString();
}

static TEncoderLine ParseSizeField(QStringView afterSize)
{
    TEncoderLine result;
    const QString rest = TrimBlanks(afterSize.left(255));
    // ASCII letters only: a full upper-casing may change the length ("ß" gives "SS") and the
    // unit's place would no longer be the place in the line.
    QString upper = rest;
    for (QChar &c : upper)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - ('a' - 'A'));
    // Older encoders print "kB", newer ones "KiB"; whichever comes first ends the number.
    const qsizetype kb = upper.indexOf(QLatin1String("KB"));
    const qsizetype kib = upper.indexOf(QLatin1String("KIB"));
    qsizetype unit = kb;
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
    result.value = ok ? value : 0;
    return result;
}

static QString ErrorTextOf(const QString &line, const QString &inputArgument)
{
    static const QRegularExpression codecLine(
        QStringLiteral("Unsupported codec|Unknown encoder|Encoder \\S.* not found|Decoder \\(codec "
                       ".*\\) not found"));
    if (line.contains(QLatin1String("Unknown format"))
        || line == inputArgument + QLatin1String(": Invalid data found when processing input"))
        return QStringLiteral("Format inconnu !");
    if (codecLine.match(line).hasMatch())
        return QStringLiteral("Codec non supporté");
    return QString();
}

TEncoderLine ParseEncoderLine(const QString &line, const QString &inputArgument)
{
    const qsizetype size = line.indexOf(QLatin1String("size="));
    if (size >= 0)
        return ParseSizeField(QStringView(line).mid(size + 5));
    TEncoderLine result;
    result.error = ErrorTextOf(line, inputArgument);
    if (!result.error.isEmpty())
        result.kind = TEncoderLine::Kind::Error;
    return result;
}
