#include "UEncoderArgs.h"

#include "UFormats.h"
#include "UPathRules.h"
#include "UPicturePlan.h"

#include <algorithm>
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

// A picture subtitle track drawn over the picture takes a graph of two inputs: the picture's
// filters up to the overlay, the overlay, then the rest; its output is the stream mapped.
QStringList OverlayGraphArgs(const TPicturePlan &plan)
{
    const QStringList &filters = plan.filters;
    const int before = std::clamp(plan.overlayAfter, 0, int(filters.size()));
    QString graph = QStringLiteral("[0:%1]").arg(plan.videoStream);
    if (before > 0)
        graph += filters.mid(0, before).join(QLatin1Char(','))
            + QStringLiteral("[picture];[picture]");
    graph += QStringLiteral("[0:%1]overlay=eof_action=pass").arg(plan.overlayStream);
    if (before < filters.size())
        graph += QLatin1Char(',') + filters.mid(before).join(QLatin1Char(','));
    graph += QStringLiteral("[video]");
    return QStringList { QStringLiteral("-filter_complex"), graph, QStringLiteral("-map"),
                         QStringLiteral("[video]") }
    + plan.colourArgs;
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
    QStringList args = { convertExe, QStringLiteral("-nostdin") };
    // A part is sought in the input, not decoded from its start: the encoder decodes from the
    // key picture before it and keeps the pictures and sound from the very time on.
    if (plan && plan->cutStart > 0)
        args << QStringLiteral("-ss") << QString::number(plan->cutStart, 'f', 3);
    args << QStringLiteral("-i") << EncoderPathArgument(input);
    const bool overlay = plan && plan->overlayStream >= 0 && plan->videoStream >= 0;
    if (overlay)
        args << OverlayGraphArgs(*plan);
    else if (plan && plan->videoStream >= 0)
        args << QStringLiteral("-map") << QStringLiteral("0:%1").arg(plan->videoStream);
    if (plan && plan->soundStream >= 0 && !plan->noSound)
        args << QStringLiteral("-map") << QStringLiteral("0:%1").arg(plan->soundStream);
    if (!overlay)
        args << PictureArgs(settings, plan);
    if (plan && plan->noSound)
        args << QStringLiteral("-an");
    if (plan && plan->cutSeconds > 0)
        args << QStringLiteral("-t") << QString::number(plan->cutSeconds, 'f', 3);
    else if (plan && plan->maxSeconds > 0)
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
    const TPicturePlan plan = PlanPicture(properties, settings, run.edit);
    return EncoderArgs(convertExe, input, output, settings, &plan, &run);
}
