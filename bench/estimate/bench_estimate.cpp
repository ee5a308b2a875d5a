// The size told before a constant-quality job: for a still, a detailed (grain), a fast (60
// images/s) and a portrait clip made with the real encoder, in MP4, WebM and AV1 at the default
// level, the sample's prediction against the size of the real encode with the job's arguments,
// as a ratio, and the time the sample and the encode took. Prints figures; asserts nothing.
//   bench_estimate [seconds per clip]   (or BENCH_ESTIMATE_SECONDS; 20 by default)

#include "Clip.h"
#include "DTools.h"
#include "UEncodePlan.h"
#include "UFormats.h"
#include "UInputProperties.h"
#include "USampleEstimate.h"
#include "USizeBudget.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

using Clock = std::chrono::steady_clock;

// One clip to make and measure. The name serves three times: as the stem of the clip's .mkv file,
// as the first column of the table and in the messages about what failed.
struct Picture
{
    const char *name;
    ClipMotion motion;
    QSize size;
    int frameRate;
    // Grain is kept losslessly, else it would be gone before the sample sees it.
    const char *codec;
};
// Each clip is measured in each format of kFormats, so a row added here adds as many encodes as
// there are formats.
const Picture kPictures[] = {
    { "still", ClipMotion::Still, { 1280, 720 }, 30, "libx264" },
    { "grain", ClipMotion::Noisy, { 640, 360 }, 30, "ffv1" },
    { "fast60", ClipMotion::Moving, { 1280, 720 }, 60, "libx264" },
    { "portrait", ClipMotion::Pattern, { 720, 1280 }, 30, "libx264" },
};
const TOutputFormat kFormats[] = { TOutputFormat::MP4, TOutputFormat::WEBM, TOutputFormat::AV1 };

// Empty both when the prober ends with an error and when its answer can't be parsed, so the caller
// has one case to handle.
std::optional<TInputProperties> Probe(const QString &path)
{
    const ProgramOutput answer = RunForOutput(ProbeInputArgs(ClipProber(), path));
    return answer.status == 0 ? ParseProbedInput(answer.printed) : std::nullopt;
}

// The steady clock is used because a change of the system's time during a long encode can't move
// it.
double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The bytes of the picture's packets (stream 0) of a written file, read back without decoding.
qint64 PictureBytes(const QString &path)
{
    // The copy leaves the packets as they are, and framecrc prints one text line for each of them
    // on the standard output: stream, dts, pts, duration, size, checksum.
    const ProgramOutput copied = RunForOutput(
        { ClipEncoder(), QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
          QStringLiteral("-i"), path, QStringLiteral("-map"), QStringLiteral("0:v:0"),
          QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
          QStringLiteral("framecrc"), QStringLiteral("-") });
    // -1 keeps a failed read apart from a file without packets.
    if (copied.status != 0)
        return -1;
    qint64 bytes = 0;
    for (const QByteArray &line : copied.printed.split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        // Header lines start with # and so fail the test on the first field. A line "0, 512, 512,
        // 512, 1834, 0x1a2b3c4d" has six fields and adds 1834.
        if (fields.size() >= 6 && fields[0].trimmed() == "0")
            bytes += fields[4].trimmed().toLongLong();
    }
    return bytes;
}

// A process that ended in another way than by exiting has failed here, whatever its code holds.
bool Ran(const TRunOutcome &outcome)
{
    return outcome.kind == TRunOutcome::Kind::Exited && outcome.code == 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The argument wins over the environment variable, and that one over the 20 seconds. The text
    // goes to the clip's options as it is, without a check.
    QString seconds = qEnvironmentVariable("BENCH_ESTIMATE_SECONDS", QStringLiteral("20"));
    if (argc > 1)
        seconds = QString::fromLocal8Bit(argv[1]);
    // Ends with 0, so a script sees a machine without the tools as a normal end.
    if (ClipEncoder().isEmpty() || ClipProber().isEmpty()) {
        std::printf("bench_estimate: the encoder or the prober is not installed\n");
        return 0;
    }
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    std::printf("Sample estimate (constant quality, default level, %s s clips, %d part(s) of %.1f s"
                " for inputs over %.0f s)\n",
                qPrintable(seconds), kSampleParts, kSamplePartSeconds, kWholeSampleSeconds);
    std::printf("ratio: key pictures carried apart, the sound as sampled; flat: every picture "
                "alike and the plan's sound rate, as before\n");
    std::printf("picture: the sample's picture bytes against the file's picture packets\n");
    std::printf("%-9s %-5s %12s %12s %7s %7s %7s %5s %9s %9s\n", "clip", "fmt", "predicted", "real",
                "ratio", "flat", "picture", "keys", "sample s", "encode s");
    // 1 is the lowest error a factor can show, a perfect prediction. It is also what the last line
    // prints when no row could be measured.
    double worst = 1, worstFlat = 1;
    for (const Picture &picture : kPictures) {
        const QString clip = dir.filePath(QStringLiteral("%1.mkv").arg(picture.name));
        ClipOptions options;
        options.seconds = seconds;
        options.size = picture.size;
        options.frameRate = picture.frameRate;
        options.motion = picture.motion;
        options.videoCodec = QString::fromLatin1(picture.codec);
        options.timeout = std::chrono::minutes(10);
        const std::optional<TInputProperties> properties
            = MakeClip(clip, options) ? Probe(clip) : std::nullopt;
        // Without properties there is nothing to plan from, so the three formats are passed over
        // for this clip.
        if (!properties) {
            std::printf("%-9s clip not made\n", picture.name);
            continue;
        }
        for (const TOutputFormat format : kFormats) {
            TEncodeSpec spec;
            spec.convertExe = ClipEncoder();
            spec.input = clip;
            spec.output = dir.filePath(QStringLiteral("out") + FormatExtension(format));
            spec.settings.Format = format;
            spec.settings.RateMode = TRateMode::Quality;
            const TEncodePlan plan = PlanEncode(spec, properties);
            const TSampleRequest request = SampleRequest(plan);
            // The array must outlive name, which points into it and is printed until the end of
            // this turn of the loop.
            const QByteArray formatName = FormatStoreText(format).toLatin1();
            const char *name = formatName.constData();
            if (request.IsEmpty()) {
                std::printf("%-9s %-5s no sample for this plan\n", picture.name, name);
                continue;
            }
            // One count takes the lines of all the parts, so it must be new for each format and
            // must not be reset between parts.
            TSampleCount count;
            const Clock::time_point sampleStart = Clock::now();
            bool sampled = true;
            // Once a part has failed, the && keeps the later ones from running. The time measured
            // then covers only the parts that ran, but such a row prints no time.
            for (const QStringList &part : request.parts)
                sampled = sampled
                    && Ran(RunCaptured(
                        QString(), part, nullptr,
                        [&](QStringList *, const QString &line) { count.AddLine(line); }));
            const double sampleSeconds = SecondsSince(sampleStart);
            const qint64 predicted = PredictedBytes(count, request);
            // The rule before: every picture alike, the sound at the plan's rate.
            const qint64 flat = count.Seconds() > 0
                ? qint64(std::ceil((double(count.Bytes()) / count.Seconds()
                                    + double(request.soundKbps) * 1000 / 8)
                                   * request.durationSeconds * (1 + kContainerShare)))
                    + kContainerBytes
                : 0;
            const Clock::time_point encodeStart = Clock::now();
            // Only the last step of the plan is run and timed.
            const bool encoded = Ran(RunCaptured(QString(), plan.steps.last().args, nullptr, {}));
            const double encodeSeconds = SecondsSince(encodeStart);
            // -1 after a failed encode makes the test below reject the row, even if a partial file
            // was left.
            const qint64 real = encoded ? QFileInfo(spec.output).size() : -1;
            const qint64 realPicture = encoded ? PictureBytes(spec.output) : -1;
            // Both sizes must be read before this. The file goes now so that the directory holds
            // one output at a time.
            QFile::remove(spec.output);
            // A copy, so that the request keeps its sound rate. The container's part is then
            // undone in reverse order: the fixed bytes are taken off first, then the share is
            // divided out.
            TSampleRequest silent = request;
            silent.soundKbps = 0;
            // Less the container's part, as the prediction adds it.
            const double pictureBytes
                = (double(PredictedBytes(count, silent)) - kContainerBytes) / (1 + kContainerShare);
            // Past this test both divisors below, the real size and the ratio, are above zero.
            if (!sampled || predicted <= 0 || real <= 0) {
                std::printf("%-9s %-5s sample %s, encode %s\n", picture.name, name,
                            sampled ? "ok" : "failed", encoded ? "ok" : "failed");
                continue;
            }
            // Above 1 the prediction was too large, below 1 too small.
            const double ratio = double(predicted) / double(real);
            // For the flat figure, 500000 bytes sampled over 2 s with sound at 128 kbit/s give
            // 250000 + 16000 bytes a second, so 2660000 for a 10 s clip before the container's
            // part.
            const double flatRatio = double(flat) / double(real);
            // The inverse makes errors in both directions comparable: 0.80 counts as 1.25, and so
            // ranks above 1.20.
            worst = std::max(worst, std::max(ratio, 1 / ratio));
            worstFlat = std::max(worstFlat, std::max(flatRatio, 1 / flatRatio));
            std::printf("%-9s %-5s %12lld %12lld %7.2f %7.2f %7.2f %5lld %9.2f %9.2f\n",
                        picture.name, name, static_cast<long long>(predicted),
                        static_cast<long long>(real), ratio, flatRatio,
                        realPicture > 0 ? pictureBytes / double(realPicture) : 0.0,
                        static_cast<long long>(count.KeyPackets()), sampleSeconds, encodeSeconds);
        }
        // The clip is the input of the sample and the encode in each format, so it can go only
        // after the inner loop.
        QFile::remove(clip);
    }
    std::printf("worst error: a factor of %.2f (flat: %.2f)\n", worst, worstFlat);
    return 0;
}
