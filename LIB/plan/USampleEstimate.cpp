#include "USampleEstimate.h"

#include "UFormats.h"
#include "USizeBudget.h"

#include <algorithm>
#include <cmath>

QList<TSamplePart> SampleParts(double durationSeconds)
{
    if (!(durationSeconds > 0) || !std::isfinite(durationSeconds))
        return {};
    if (durationSeconds <= kWholeSampleSeconds)
        return { { 0, durationSeconds } };
    QList<TSamplePart> parts;
    for (int i = 0; i < kSampleParts; ++i) {
        // 20 %, 50 %, 80 % for three parts: evenly over the middle, clear of both ends.
        const double share = 0.2 + 0.6 * i / std::max(1, kSampleParts - 1);
        const double start = std::clamp(durationSeconds * share - kSamplePartSeconds / 2, 0.0,
                                        durationSeconds - kSamplePartSeconds);
        parts << TSamplePart { start, kSamplePartSeconds };
    }
    return parts;
}

QStringList SamplePartArgs(const QStringList &encodeArgs, const TSamplePart &part,
                           const QString &videoEncoder)
{
    const qsizetype input = encodeArgs.indexOf(QStringLiteral("-i"));
    // The program, "-i" and the input, and the output after them.
    if (input < 1 || input + 2 >= encodeArgs.size() || !(part.seconds > 0))
        return {};
    QStringList args = encodeArgs.mid(0, 1);
    // Quiet but for errors, so that the packets' lines are all the output says.
    args << QStringLiteral("-hide_banner") << QStringLiteral("-nostats")
         << QStringLiteral("-loglevel") << QStringLiteral("error");
    args << encodeArgs.mid(1, input - 1);
    // Before the input: a seek to the nearest key picture, and only the part's length read.
    args << QStringLiteral("-ss") << QString::number(part.start, 'f', 3) << QStringLiteral("-t")
         << QString::number(part.seconds, 'f', 3);
    args << encodeArgs.mid(input, encodeArgs.size() - 1 - input);
    const bool namesCodec = encodeArgs.contains(QLatin1String("-c:v"))
        || encodeArgs.contains(QLatin1String("-vcodec"))
        || encodeArgs.contains(QLatin1String("-codec:v"));
    if (!namesCodec && !videoEncoder.isEmpty())
        args << QStringLiteral("-c:v") << videoEncoder;
    // The last options win: the picture alone, each packet's size on a line of its own on the
    // standard output (flushed packet by packet, so that no error line lands inside one).
    args << QStringLiteral("-an") << QStringLiteral("-sn") << QStringLiteral("-dn")
         << QStringLiteral("-f") << QStringLiteral("framecrc") << QStringLiteral("-flush_packets")
         << QStringLiteral("1") << QStringLiteral("-");
    return args;
}

TSampleRequest SampleRequest(const TEncodePlan &plan)
{
    TSampleRequest request;
    if (!plan.refusal.isEmpty() || !plan.properties || plan.steps.isEmpty() || plan.passes > 1)
        return request;
    const TOutputFormat format = plan.spec.settings.Format;
    const QString videoEncoder = FormatEncoders(format).value(0).value(0);
    const QList<TSamplePart> parts = SampleParts(plan.properties->duration);
    for (const TSamplePart &part : parts) {
        const QStringList args = SamplePartArgs(plan.steps.last().args, part, videoEncoder);
        if (args.isEmpty())
            return {};
        request.parts << args;
    }
    request.durationSeconds = plan.properties->duration;
    if (plan.properties->hasSound)
        request.soundKbps = plan.soundKbps > 0 ? plan.soundKbps : FormatSoundKbps(format);
    request.memoryBytes = plan.memoryBytes;
    return request;
}

TSampleRequest SampleRequest(const QString &convertExe, const QString &input,
                             const TInputProperties &properties,
                             const TConversionSettings &settings, qint64 machineMemoryBytes)
{
    TEncodeSpec spec;
    spec.convertExe = convertExe;
    spec.input = input;
    // Never written: the sample's output is the standard output.
    spec.output = QStringLiteral("sample");
    spec.settings = settings;
    spec.machineMemoryBytes = machineMemoryBytes;
    return SampleRequest(PlanEncode(spec, properties));
}

void TSampleCount::AddLine(const QString &line)
{
    if (line.startsWith(QLatin1String("#tb 0:"))) {
        const QStringList ratio = line.mid(6).trimmed().split(QLatin1Char('/'));
        bool numOk = false, denOk = false;
        const qint64 num = ratio.value(0).toLongLong(&numOk);
        const qint64 den = ratio.value(1).toLongLong(&denOk);
        m_timeBase = ratio.size() == 2 && numOk && denOk && num > 0 && den > 0
            ? double(num) / double(den)
            : 0;
        return;
    }
    // "stream, dts, pts, duration, size, crc[, flags][, side data]": the picture is stream 0.
    const QStringList fields = line.split(QLatin1Char(','));
    if (fields.size() < 6 || fields[0].trimmed() != QLatin1String("0") || m_timeBase <= 0)
        return;
    bool durationOk = false, sizeOk = false;
    const qint64 duration = fields[3].trimmed().toLongLong(&durationOk);
    const qint64 size = fields[4].trimmed().toLongLong(&sizeOk);
    if (!durationOk || !sizeOk || duration < 0 || size < 0)
        return;
    m_bytes += size;
    m_seconds += double(duration) * m_timeBase;
    ++m_packets;
}

qint64 PredictedBytes(const TSampleCount &count, double durationSeconds, qint64 soundKbps)
{
    if (!(count.Seconds() > 0) || !(durationSeconds > 0) || !std::isfinite(durationSeconds))
        return 0;
    const double video = double(count.Bytes()) / count.Seconds() * durationSeconds;
    const double sound = double(std::max<qint64>(soundKbps, 0)) * 1000 / 8 * durationSeconds;
    return qint64(std::ceil((video + sound) * (1 + kContainerShare))) + kContainerBytes;
}

QString SampleEstimateText(qint64 bytes)
{
    return bytes > 0 ? QStringLiteral("≈ ") + SizeText(bytes) : QString();
}
