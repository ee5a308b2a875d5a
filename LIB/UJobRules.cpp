#include "UJobRules.h"

#include "DTools.h"
#include "UPicturePlan.h"
#include "UProgress.h"
#include "UText.h"

#include <QFile>
#include <QRegularExpression>

#include <cmath>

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

namespace {

// Bounds of what the encoder is asked to do, wide enough for anything a web video is.
const double kMaxFrameRate = 1000; // pictures per second
const double kMinBitRate = 1; // kbit/s: the H.264 encoder counts whole kbit/s
const double kMaxBitRate = 100000; // kbit/s
const double kMaxSoundRate = 384; // kHz, the top of the sound rate list

// A plain decimal number such as "30" or "29.97" (no sign, no exponent, no blanks); NaN when
// the text is not one.
double PlainNumber(const QString &text)
{
    static const QRegularExpression plain(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    if (!plain.match(text).hasMatch())
        return std::nan("");
    return text.toDouble();
}

QString SizeArgument(const TConversionSettings &settings)
{
    qint64 width = settings.Width, height = settings.Height;
    if (FormatNeedsEvenSize(settings.Format)) {
        width = EvenSizeUp(width);
        height = EvenSizeUp(height);
    }
    return QStringLiteral("%1x%2").arg(width).arg(height);
}

// The sampling rate the sound codec takes that is nearest the chosen one. FLV gets the chosen
// rate as the settings write it, and a text that is no rate goes to the encoder as the FLV
// command line has it, for the encoder to refuse.
QString CodecSoundRateArgument(const TConversionSettings &settings)
{
    const double kHz = PlainNumber(settings.SoundRate);
    if (FormatKeepsSoundRate(settings.Format) || std::isnan(kHz) || kHz <= 0 || kHz > kMaxSoundRate)
        return SoundRateArgument(settings.SoundRate);
    return QString::number(FormatSoundRate(settings.Format, std::llround(kHz * 1000)));
}

} // namespace

namespace {

// The picture's part of the command line: the designed size and rate when nothing is known of
// the input, else the plan's filters (the rate is one of them).
QStringList PictureArgs(const TConversionSettings &settings, const TPicturePlan *plan)
{
    if (!plan)
        return { QStringLiteral("-s"), SizeArgument(settings) };
    if (plan->videoFilters.isEmpty())
        return {};
    return QStringList { QStringLiteral("-vf"), plan->videoFilters } + plan->colourArgs;
}

QStringList RateArgs(const TConversionSettings &settings, const TPicturePlan *plan)
{
    if (plan)
        return {};
    return { QStringLiteral("-r"), settings.FrameRate };
}

QStringList EncoderArgs(const QString &convertExe, const QString &input, const QString &output,
                        const TConversionSettings &settings, const TPicturePlan *plan,
                        const TEncoderRun *run = nullptr)
{
    // -nostdin: the encoder must never wait on the input that nobody writes.
    QStringList args = { convertExe, QStringLiteral("-nostdin"), QStringLiteral("-i"),
                         EncoderPathArgument(input) };
    args << PictureArgs(settings, plan);
    TCodecValues values;
    values.videoBitRate = run ? QString::number(run->videoKbps) + QLatin1Char('k')
                              : settings.BitRate + QLatin1Char('k');
    values.frameRate = RateArgs(settings, plan);
    if (plan && plan->soundChannels > 0)
        values.soundChannels << QStringLiteral("-ac") << QString::number(plan->soundChannels);
    values.soundRate = CodecSoundRateArgument(settings);
    QStringList codec = FormatCodecArgs(settings.Format, values);
    if (run && run->pass == 1)
        codec.resize(codec.size() - 2); // "-f" and the container: the first pass writes no file
    args << codec;
    if (run)
        args << FormatSizeArgs(settings.Format, run->videoKbps);
    if (run && run->pass > 0)
        args << QStringLiteral("-pass") << QString::number(run->pass)
             << QStringLiteral("-passlogfile") << run->passLog;
    // The first pass only measures the picture: the null container writes nothing, and "-" is a
    // name it never opens.
    if (run && run->pass == 1)
        return args << QStringLiteral("-an") << QStringLiteral("-f") << QStringLiteral("null")
                    << QStringLiteral("-");
    args << EncoderPathArgument(output);
    return args;
}

} // namespace

QStringList BuildEncoderArgs(const QString &convertExe, const QString &input, const QString &output,
                             const TConversionSettings &settings)
{
    return EncoderArgs(convertExe, input, output, settings, nullptr);
}

QStringList BuildEncoderArgs(const QString &convertExe, const QString &input, const QString &output,
                             const TConversionSettings &settings,
                             const TInputProperties &properties)
{
    const TPicturePlan plan = PlanPicture(properties, settings);
    return EncoderArgs(convertExe, input, output, settings, &plan);
}

QStringList BuildEncoderArgs(const QString &convertExe, const QString &input, const QString &output,
                             const TConversionSettings &settings,
                             const TInputProperties &properties, const TEncoderRun &run)
{
    const TPicturePlan plan = PlanPicture(properties, settings);
    return EncoderArgs(convertExe, input, output, settings, &plan, &run);
}

QString SettingsProblem(const TConversionSettings &settings)
{
    const double frameRate = PlainNumber(settings.FrameRate);
    if (!(frameRate > 0 && frameRate <= kMaxFrameRate))
        return QStringLiteral("Fréquence d'images invalide : ") + settings.FrameRate;
    const double bitRate = PlainNumber(settings.BitRate);
    if (!(bitRate >= kMinBitRate && bitRate <= kMaxBitRate))
        return QStringLiteral("Débit vidéo invalide : ") + settings.BitRate;
    const double soundRate = PlainNumber(settings.SoundRate);
    if (!(soundRate > 0 && soundRate <= kMaxSoundRate))
        return QStringLiteral("Fréquence du son invalide : ") + settings.SoundRate;
    if (settings.Width < 1 || settings.Width > kMaxPictureSide)
        return QStringLiteral("Largeur invalide : %1").arg(settings.Width);
    if (settings.Height < 1 || settings.Height > kMaxPictureSide)
        return QStringLiteral("Hauteur invalide : %1").arg(settings.Height);
    return QString();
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
    // ASCII only, so the unit's place in the upper-cased text is its place in the line.
    const QString upper = AsciiUpper(rest);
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

QString JobOutcomeText(const TJobEnd &end)
{
    if (end.stopped) {
        const QString head = end.recordedError.isEmpty() ? QStringLiteral("Arrêt par utilisateur")
                                                         : end.recordedError;
        QString fate;
        if (end.partialKept && end.partialSeconds >= 0)
            fate = QStringLiteral("La vidéo partielle (%1) est gardée.")
                       .arg(FormatTimeLeft(end.partialSeconds));
        else if (end.partialKept)
            fate = QStringLiteral("La vidéo partielle est gardée.");
        else if (end.outputExists)
            fate = QStringLiteral("La vidéo partielle n'a pas été gardée ; le fichier existant est "
                                  "intact.");
        else
            fate = QStringLiteral("Aucune vidéo n'a été gardée.");
        return head + QLatin1Char('\n') + fate;
    }
    if (end.run.kind == TRunOutcome::Kind::Exited && end.run.code == 0) {
        if (!end.outputExists) // e.g. its folder was removed while the encoder wrote
            return QStringLiteral("La conversion a échoué : fichier de sortie absent : ")
                + end.output;
        return QString();
    }
    if (!end.recordedError.isEmpty())
        return end.recordedError;
    QString text;
    switch (end.run.kind) {
    case TRunOutcome::Kind::NotStarted:
        text = QStringLiteral("Impossible de lancer le programme de conversion ") + end.convertExe;
        break;
    case TRunOutcome::Kind::Signaled:
        text = QStringLiteral("La conversion a échoué : le programme de conversion a été arrêté.");
        break;
    case TRunOutcome::Kind::Exited:
        text = QStringLiteral("La conversion a échoué (code %1).").arg(end.run.code);
        break;
    }
    if (!end.lastEncoderLine.isEmpty())
        text += QLatin1Char('\n') + end.lastEncoderLine;
    return text;
}
