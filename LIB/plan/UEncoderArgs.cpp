#include "UEncoderArgs.h"

#include "UFormats.h"
#include "UPathRules.h"
#include "UPicturePlan.h"

#include <cmath>

QString SoundRateArgument(const QString &soundRate)
{
    if (soundRate == QLatin1String("44.1"))
        return QStringLiteral("44100");
    return soundRate + QLatin1String("000");
}

namespace {

const double kMaxSoundRate = 384; // kHz, the top of the sound rate list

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
    const double kHz = SettingsNumber(settings.SoundRate).value_or(-1);
    if (FormatKeepsSoundRate(settings.Format) || kHz <= 0 || kHz > kMaxSoundRate)
        return SoundRateArgument(settings.SoundRate);
    return QString::number(FormatSoundRate(settings.Format, std::llround(kHz * 1000)));
}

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
        return plan->rateArgs;
    return { QStringLiteral("-r"), settings.FrameRate };
}

QStringList EncoderArgs(const QString &convertExe, const QString &input, const QString &output,
                        const TConversionSettings &settings, const TPicturePlan *plan,
                        const TEncoderRun *run = nullptr)
{
    // -nostdin: the encoder must never wait on the input that nobody writes.
    QStringList args = { convertExe, QStringLiteral("-nostdin"), QStringLiteral("-i"),
                         EncoderPathArgument(input) };
    if (plan && plan->videoStream >= 0)
        args << QStringLiteral("-map") << QStringLiteral("0:%1").arg(plan->videoStream);
    if (plan && plan->soundStream >= 0)
        args << QStringLiteral("-map") << QStringLiteral("0:%1").arg(plan->soundStream);
    args << PictureArgs(settings, plan);
    if (plan && plan->maxSeconds > 0)
        args << QStringLiteral("-t") << QString::number(plan->maxSeconds, 'f', 3);
    TCodecValues values;
    values.videoBitRate = run && run->videoKbps > 0
        ? QString::number(run->videoKbps) + QLatin1Char('k')
        : settings.BitRate + QLatin1Char('k');
    if (run) {
        values.quality = run->quality;
        values.toSize = run->toSize;
        values.soundKbps = run->soundKbps;
    }
    values.frameRate = RateArgs(settings, plan);
    if (plan && plan->soundChannels > 0)
        values.soundChannels << QStringLiteral("-ac") << QString::number(plan->soundChannels);
    values.soundRate = CodecSoundRateArgument(settings);
    QStringList codec = FormatCodecArgs(settings.Format, values);
    if (run && run->pass == 1)
        codec.resize(codec.size() - 2); // "-f" and the container: the first pass writes no file
    args << codec;
    if (run && run->toSize)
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
    if (settings.RateMode != TRateMode::Quality)
        return EncoderArgs(convertExe, input, output, settings, nullptr);
    TEncoderRun run;
    run.quality = settings.Quality;
    return EncoderArgs(convertExe, input, output, settings, nullptr, &run);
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
