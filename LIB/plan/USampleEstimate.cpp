#include "USampleEstimate.h"

#include "UFormats.h"
#include "USizeBudget.h"

#include <algorithm>
#include <cmath>

namespace {

// The argument after the first of names in args; empty when none is there.
QString ValueAfter(const QStringList &args, std::initializer_list<const char *> names)
{
    for (qsizetype i = 0; i + 1 < args.size(); ++i)
        for (const char *name : names)
            if (args[i] == QLatin1String(name))
                return args[i + 1];
    return QString();
}

} // namespace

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
                           const QString &videoEncoder, const QString &soundEncoder)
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
    if (ValueAfter(encodeArgs, { "-c:v", "-vcodec", "-codec:v" }).isEmpty()
        && !videoEncoder.isEmpty())
        args << QStringLiteral("-c:v") << videoEncoder;
    // The packets' container would choose raw sound.
    if (ValueAfter(encodeArgs, { "-c:a", "-acodec", "-codec:a" }).isEmpty()
        && !soundEncoder.isEmpty())
        args << QStringLiteral("-c:a") << soundEncoder;
    // The last options win: picture and sound, each packet's size on a line of its own on the
    // standard output (flushed packet by packet, so that no error line lands inside one).
    args << QStringLiteral("-sn") << QStringLiteral("-dn") << QStringLiteral("-f")
         << QStringLiteral("framecrc") << QStringLiteral("-flush_packets") << QStringLiteral("1")
         << QStringLiteral("-");
    return args;
}

TSampleRequest SampleRequest(const TEncodePlan &plan)
{
    TSampleRequest request;
    if (!plan.refusal.isEmpty() || !plan.properties || plan.steps.isEmpty() || plan.passes > 1)
        return request;
    const TOutputFormat format = plan.spec.settings.Format;
    const QString videoEncoder = FormatEncoders(format).value(0).value(0);
    const QString soundEncoder = FormatEncoders(format).value(1).value(0);
    QList<TSamplePart> parts = SampleParts(plan.properties->duration);
    // The parts are taken from the part the user keeps.
    for (TSamplePart &part : parts)
        part.start += plan.edit.start;
    for (const TSamplePart &part : parts) {
        const QStringList args
            = SamplePartArgs(plan.steps.last().args, part, videoEncoder, soundEncoder);
        if (args.isEmpty())
            return {};
        request.parts << args;
    }
    request.durationSeconds = plan.properties->duration;
    if (plan.properties->hasSound)
        request.soundKbps = plan.soundKbps > 0 ? plan.soundKbps : FormatSoundKbps(format);
    request.memoryBytes = plan.memoryBytes;
    const QStringList &job = plan.steps.last().args;
    const QString named = ValueAfter(job, { "-c:v", "-vcodec", "-codec:v" });
    request.videoEncoder = named.isEmpty() ? videoEncoder : named;
    request.gop = std::max(0, ValueAfter(job, { "-g" }).toInt());
    return request;
}

TSampleRequest SampleRequest(const QString &convertExe, const QString &input,
                             const TInputProperties &properties,
                             const TConversionSettings &settings, qint64 machineMemoryBytes,
                             const TVideoChoices &choices)
{
    TEncodeSpec spec;
    spec.choices = choices;
    spec.convertExe = convertExe;
    spec.input = input;
    // Never written: the sample's output is the standard output.
    spec.output = QStringLiteral("sample");
    spec.settings = settings;
    spec.machineMemoryBytes = machineMemoryBytes;
    return SampleRequest(PlanEncode(spec, properties));
}

int KeyInterval(const QString &videoEncoder, int gop, double picturesPerSecond)
{
    if (gop > 0)
        return gop;
    if (videoEncoder == QLatin1String("libx264"))
        return 250; // x264's keyint; FFmpeg's wrapper keeps it
    if (videoEncoder == QLatin1String("libvpx-vp9"))
        return 128; // libvpx's kf_max_dist
    if (videoEncoder == QLatin1String("libsvtav1")) {
        if (!(picturesPerSecond > 0) || !std::isfinite(picturesPerSecond))
            return 0;
        // SVT-AV1 1.4.1's intra period: five times the whole pictures per second rounded up past
        // a multiple of 16, then the key picture itself (measured: 15 images/s gave 81, 16 to 30
        // gave 161, 48 to 60 gave 321, 120 gave 641). The count of a second is no exact binary
        // fraction: 60 images/s may come out a hair under 60.
        const int wholeRate = int(std::min(picturesPerSecond + 1e-3, 1e4));
        return (wholeRate + 16) / 16 * 16 * 5 + 1;
    }
    if (videoEncoder == QLatin1String("flv"))
        return 12; // FFmpeg's own encoders' gop_size
    return 0;
}

void TSampleCount::AddLine(const QString &line)
{
    // "#tb 0: 1/30": a stream's time base; the picture's starts each part.
    if (line.startsWith(QLatin1String("#tb 0:")) || line.startsWith(QLatin1String("#tb 1:"))) {
        const QStringList ratio = line.mid(6).trimmed().split(QLatin1Char('/'));
        bool numOk = false, denOk = false;
        const qint64 num = ratio.value(0).toLongLong(&numOk);
        const qint64 den = ratio.value(1).toLongLong(&denOk);
        const double base = ratio.size() == 2 && numOk && denOk && num > 0 && den > 0
            ? double(num) / double(den)
            : 0;
        if (line.at(4) == QLatin1Char('1')) {
            m_soundTimeBase = base;
            return;
        }
        m_timeBase = base;
        m_partPackets = 0;
        return;
    }
    // "stream, dts, pts, duration, size, crc[, flags][, side data]": the picture is stream 0,
    // the sound stream 1.
    const QStringList fields = line.split(QLatin1Char(','));
    if (fields.size() < 6)
        return;
    const QString stream = fields[0].trimmed();
    const bool sound = stream == QLatin1String("1");
    if ((!sound && stream != QLatin1String("0")) || (sound ? m_soundTimeBase : m_timeBase) <= 0)
        return;
    bool durationOk = false, sizeOk = false;
    const qint64 duration = fields[3].trimmed().toLongLong(&durationOk);
    const qint64 size = fields[4].trimmed().toLongLong(&sizeOk);
    if (!durationOk || !sizeOk || duration < 0 || size < 0)
        return;
    if (sound) {
        m_soundBytes += size;
        m_soundSeconds += double(duration) * m_soundTimeBase;
        return;
    }
    // The flags are written only when they are other than "key" alone.
    bool key = true;
    for (qsizetype i = 6; i < fields.size(); ++i) {
        const QString field = fields[i].trimmed();
        if (field.startsWith(QLatin1String("F=0x"))) {
            bool flagsOk = false;
            const uint flags = field.mid(4).toUInt(&flagsOk, 16);
            key = flagsOk && (flags & 1) != 0;
            break;
        }
    }
    m_bytes += size;
    m_seconds += double(duration) * m_timeBase;
    m_packets << TSamplePacket { size, double(duration) * m_timeBase, key, m_partPackets++ };
}

qint64 TSampleCount::KeyPackets() const
{
    return std::count_if(m_packets.begin(), m_packets.end(),
                         [](const TSamplePacket &packet) { return packet.key; });
}

qint64 PredictedBytes(const TSampleCount &count, const TSampleRequest &request)
{
    const double length = request.durationSeconds;
    if (!(count.Seconds() > 0) || count.Packets() == 0 || !(length > 0) || !std::isfinite(length))
        return 0;
    const double rate = double(count.Packets()) / count.Seconds();
    const int interval = KeyInterval(request.videoEncoder, request.gop, rate);
    double video = double(count.Bytes()) / count.Seconds() * length;
    // The packets where the whole encode puts its own key pictures (each part's first, and
    // every interval after it), against the others: scene cuts and the pictures between.
    qint64 keyBytes = 0, keys = 0, otherBytes = 0, others = 0;
    for (const TSamplePacket &packet : count.PacketList()) {
        if (interval > 0 && packet.index % interval == 0) {
            keyBytes += packet.bytes;
            ++keys;
        } else {
            otherBytes += packet.bytes;
            ++others;
        }
    }
    if (interval > 0 && keys > 0 && others > 0) {
        const double pictures = std::max(1.0, std::round(rate * length));
        const double wholeKeys = std::ceil(pictures / interval);
        video = double(keyBytes) / double(keys) * wholeKeys
            + double(otherBytes) / double(others) * (pictures - wholeKeys);
    }
    // The sound as the sample's parts came out: a codec of variable rate (Opus) keeps its rate
    // only on average, and by far not on every sound.
    const double sound = count.SoundSeconds() > 0 && request.soundKbps > 0
        ? double(count.SoundBytes()) / count.SoundSeconds() * length
        : double(std::max<qint64>(request.soundKbps, 0)) * 1000 / 8 * length;
    return qint64(std::ceil((video + sound) * (1 + kContainerShare))) + kContainerBytes;
}

QString SampleEstimateText(qint64 bytes)
{
    return bytes > 0 ? QStringLiteral("≈ ") + SizeText(bytes) : QString();
}
