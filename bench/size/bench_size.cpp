// Real jobs to a maximum size, with the real encoder and prober: a still, a moving and a noisy
// picture converted to 8 and 25 Mo in each format. Prints, for each, the file's size as a share
// of the maximum, the format's passes and the encoder runs the job made (passes times tries), the
// job's time and that time against one plain pass (the same job in bit-rate mode at the rate the
// size plan chose), and the SSIM of the file against its source. Then, in bit-rate mode at the
// designed 800 kbit/s, the error of the size told before the job. Prints figures; asserts nothing.
//   bench_size [seconds per clip]   (or BENCH_SIZE_SECONDS; 20 by default)

#include "ChildProcess.h"
#include "Clip.h"
#include "UConversionJob.h"
#include "UFormats.h"
#include "UInputProperties.h"
#include "URatePlan.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Longest a job may take: a noisy picture in AV1 with its tries is the slowest.
constexpr auto kJobBound = 15min;

struct Picture
{
    const char *name;
    ClipMotion motion;
    QSize size;
    // The noisy one is kept losslessly, else its grain would be gone before the job sees it.
    const char *codec;
};
const Picture kPictures[] = {
    { "still", ClipMotion::Still, { 640, 360 }, "libx264" },
    { "moving", ClipMotion::Moving, { 1280, 720 }, "libx264" },
    { "noisy", ClipMotion::Noisy, { 640, 360 }, "ffv1" },
};
const int kMaxSizesMo[] = { 8, 25 };
// The clips' rate, which the default settings keep: the output has the source's pictures.
constexpr int kFrameRate = 30;

std::optional<TInputProperties> Probe(const QString &path)
{
    const ProgramOutput answer = RunForOutput(ProbeInputArgs(ClipProber(), path));
    return answer.status == 0 ? ParseProbedInput(answer.printed) : std::nullopt;
}

struct JobResult
{
    std::optional<QString> report; // none: no report within the bound
    int runs = 0;
    double seconds = 0;
    qint64 bytes = 0;
};

JobResult RunJob(const TJobSpec &spec)
{
    QFile::remove(spec.output);
    TConversionJob job;
    JobResult result;
    QObject::connect(&job, &TConversionJob::Finished,
                     [&](const TJobReport &done) { result.report = done.error; });
    const auto start = std::chrono::steady_clock::now();
    const QString refused = job.Start(spec);
    if (!refused.isEmpty()) {
        result.report = refused;
        return result;
    }
    PumpUntil([&] { return result.report.has_value(); }, kJobBound);
    result.seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.runs = job.EncoderRuns();
    job.Abandon();
    result.bytes = QFileInfo(spec.output).size();
    return result;
}

TJobSpec Spec(const QString &input, const QString &output, const TConversionSettings &settings)
{
    TJobSpec spec;
    spec.input = input;
    spec.output = output;
    spec.settings = settings;
    spec.convertExe = ClipEncoder();
    spec.probeExe = ClipProber();
    spec.toolFolder = QFileInfo(output).path();
    return spec;
}

// What went wrong with a job, for the table's row; empty when it ended well.
QString Problem(const JobResult &job)
{
    if (!job.report)
        return QStringLiteral("no report within the bound");
    return *job.report;
}

// SSIM of output against source over all planes, the source scaled to the output's coded picture
// (both with square pixels, so that the filter compares like with like); below 0 when it could
// not be measured. Pictures are paired by their number: the source's container rounds times to
// the millisecond and its first picture starts a few of them late, which would pair most pictures
// with the one before.
double Ssim(const QString &output, const QString &source)
{
    const std::optional<TInputProperties> out = Probe(output);
    if (!out || out->width <= 0 || out->height <= 0)
        return -1;
    const QString graph
        = QStringLiteral("[1:v]setpts=N/%3/TB,scale=%1:%2:flags=bicubic,setsar=1[ref];"
                         "[0:v]setpts=N/%3/TB,setsar=1[out];[out][ref]ssim")
              .arg(out->width)
              .arg(out->height)
              .arg(kFrameRate);
    const ProgramOutput run
        = RunForOutput({ ClipEncoder(), "-nostdin", "-hide_banner", "-i", "file:" + output, "-i",
                         "file:" + source, "-lavfi", graph, "-f", "null", "-" },
                       5min);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("SSIM .*All:([0-9.]+)"))
                                          .match(QString::fromUtf8(run.printed));
    return run.status == 0 && m.hasMatch() ? m.captured(1).toDouble() : -1;
}

QString Seconds(int argc, char **argv)
{
    if (argc > 1)
        return QString::fromLocal8Bit(argv[1]);
    const QByteArray fromEnvironment = qgetenv("BENCH_SIZE_SECONDS");
    return fromEnvironment.isEmpty() ? QStringLiteral("20")
                                     : QString::fromLocal8Bit(fromEnvironment);
}

struct SizeRow
{
    QString picture;
    int maxMo = 0;
    QString format;
    QString problem;
    double share = 0;
    int passes = 0;
    int runs = 0;
    double seconds = 0;
    double plainSeconds = 0;
    double ssim = -1;
};

struct EstimateRow
{
    QString picture;
    QString format;
    QString problem;
    qint64 expected = 0;
    qint64 real = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (ClipEncoder().isEmpty() || ClipProber().isEmpty()) {
        std::fprintf(stderr, "bench_size: the encoder or the prober is not installed\n");
        return 1;
    }
    const QString seconds = Seconds(argc, argv);
    bool number = false;
    if (seconds.toDouble(&number) <= 0 || !number) {
        std::fprintf(stderr, "bench_size: not a length in seconds: %s\n", qPrintable(seconds));
        return 1;
    }
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_size: no temporary folder\n");
        return 1;
    }
    const auto whole = std::chrono::steady_clock::now();
    std::printf("clips of %s s at %d images/s with stereo sound; jobs at the default settings "
                "(900 x 500 box, 30 images/s)\n",
                qPrintable(seconds), kFrameRate);

    std::vector<SizeRow> sizeRows;
    std::vector<EstimateRow> estimateRows;
    for (const Picture &picture : kPictures) {
        const QString source = dir.filePath(QString::fromLatin1(picture.name) + ".mkv");
        ClipOptions clip;
        clip.seconds = seconds;
        clip.size = picture.size;
        clip.frameRate = kFrameRate;
        clip.soundChannels = 2;
        clip.motion = picture.motion;
        clip.videoCodec = QString::fromLatin1(picture.codec);
        clip.timeout = 10min;
        const std::optional<TInputProperties> properties
            = MakeClip(source, clip) ? Probe(source) : std::nullopt;
        if (!properties) {
            std::fprintf(stderr, "bench_size: the %s clip was not made\n", picture.name);
            return 1;
        }
        std::printf("\n%s: %d x %d, %.1f Mo\n", picture.name, properties->width, properties->height,
                    double(QFileInfo(source).size()) / kBytesPerMo);

        for (const TOutputFormat format : AllOutputFormats()) {
            const QString formatName = FormatStoreText(format);
            const QString output = dir.filePath(QStringLiteral("sortie") + FormatExtension(format));
            for (const int maxMo : kMaxSizesMo) {
                SizeRow row;
                row.picture = QString::fromLatin1(picture.name);
                row.maxMo = maxMo;
                row.format = formatName;
                TConversionSettings settings;
                settings.Format = format;
                settings.RateMode = TRateMode::Size;
                settings.MaxSizeMB = maxMo;
                const TRatePlan plan = PlanRate(settings, *properties);
                row.passes = plan.passes;
                const JobResult job = RunJob(Spec(source, output, settings));
                row.problem = Problem(job);
                row.runs = job.runs;
                row.seconds = job.seconds;
                row.share = double(job.bytes) / (qint64(maxMo) * kBytesPerMo);
                if (row.problem.isEmpty())
                    row.ssim = Ssim(output, source);

                // One plain pass at the rate the size plan chose (none for a refused size).
                if (plan.videoKbps > 0) {
                    TConversionSettings plain = settings;
                    plain.RateMode = TRateMode::BitRate;
                    plain.BitRate = QString::number(plan.videoKbps);
                    const JobResult plainJob = RunJob(Spec(source, output, plain));
                    const QString plainProblem = Problem(plainJob);
                    if (plainProblem.isEmpty())
                        row.plainSeconds = plainJob.seconds;
                    else if (row.problem.isEmpty())
                        row.problem = QStringLiteral("plain pass: ") + plainProblem;
                }
                std::printf("  %s %d Mo at %lld kbit/s: %.3f of the maximum, %d runs, %.1f s "
                            "(plain %.1f s), SSIM %.4f%s%s\n",
                            qPrintable(formatName), maxMo, plan.videoKbps, row.share, row.runs,
                            row.seconds, row.plainSeconds, row.ssim,
                            row.problem.isEmpty() ? "" : ": ", qPrintable(row.problem));
                std::fflush(stdout);
                sizeRows.push_back(row);
            }

            // The size told before a job in bit-rate mode, at the designed settings.
            TConversionSettings designed;
            designed.Format = format;
            const qint64 expected = PlanRate(designed, *properties).expectedBytes;
            const JobResult job = RunJob(Spec(source, output, designed));
            estimateRows.push_back({ QString::fromLatin1(picture.name), formatName, Problem(job),
                                     expected, job.bytes });
            std::printf("  %s at %s kbit/s: expected %lld bytes, made %lld\n",
                        qPrintable(formatName), qPrintable(designed.BitRate), expected,
                        static_cast<long long>(job.bytes));
            std::fflush(stdout);
            QFile::remove(output);
        }
        QFile::remove(source);
    }

    std::printf("\n| picture | Mo | format | size/max | passes | runs | time | time ÷ plain "
                "| SSIM |\n|---|---|---|---|---|---|---|---|---|\n");
    for (const SizeRow &r : sizeRows) {
        std::printf(
            "| %s | %d | %s | %.3f | %d | %d | %.1f s | %s | %s |%s%s\n", qPrintable(r.picture),
            r.maxMo, qPrintable(r.format), r.share, r.passes, r.runs, r.seconds,
            r.plainSeconds > 0 ? qPrintable(QString::number(r.seconds / r.plainSeconds, 'f', 2))
                               : "?",
            r.ssim >= 0 ? qPrintable(QString::number(r.ssim, 'f', 4)) : "?",
            r.problem.isEmpty() ? "" : " ", qPrintable(r.problem));
    }
    std::printf("\nbit-rate mode at 800 kbit/s, the size told before the job against the file's "
                "(expected ÷ real - 1):\n\n| picture | format | expected | real | error |\n"
                "|---|---|---|---|---|\n");
    for (const EstimateRow &r : estimateRows) {
        const bool measured = r.problem.isEmpty() && r.expected > 0 && r.real > 0;
        std::printf("| %s | %s | %lld | %lld | %s |%s%s\n", qPrintable(r.picture),
                    qPrintable(r.format), r.expected, r.real,
                    measured ? qPrintable(QString::asprintf(
                        "%+.1f %%", (double(r.expected) / double(r.real) - 1) * 100))
                             : "?",
                    r.problem.isEmpty() ? "" : " ", qPrintable(r.problem));
    }
    std::printf("\nwhole run: %.0f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - whole).count());
    return 0;
}
