// A part against the whole: a 10-minute 1920x1080 phone-like video (made once and cached) through
// the real job at the default settings (MP4, constant quality Standard), whole and its part
// 5:00–5:40, each job in a process of its own on two CPUs; then the part's first and last
// pictures against the source's pictures at those times and their neighbours, the sound's beeps
// against the source's, and what taking one picture of the input costs at three times, the seek
// before the input against a decode from its start. Prints figures; asserts nothing.
#include "ChildProcess.h"
#include "Clip.h"
#include "QualityClips.h"
#include "RealJob.h"
#include "ToolRun.h"
#include "UEncodePlan.h"
#include "UInputProperties.h"
#include "UTimeField.h"
#include "UVideoPeek.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Raised whenever the source's recipe changes.
const char kSourceName[] = "cut-v1/phone-10min.mp4";
constexpr int kSourceSeconds = 600;
constexpr int kRate = 30;
// A key picture every 3.5 s, as phones write every 1–5 s: 5:00 lies 2.5 s after the key picture
// at 4:57.5, so the part's first picture is one the encoder must decode from 75 pictures before.
constexpr int kKeyInterval = 105;
constexpr double kCutStart = 300;
constexpr double kCutEnd = 340;
// A 1 kHz beep of 0.1 s over a quiet 440 Hz tone at every 10 s + 0.5 s of the source.
constexpr double kBeepEvery = 10;
constexpr double kBeepAt = 0.5;
// The dialog's picture frames (imgStart, imgEnd).
constexpr int kFrameWidth = 192;
constexpr int kFrameHeight = 108;

QString Cpus()
{
    const QString cpus = qEnvironmentVariable("BENCH_CUT_CPUS");
    return cpus.isEmpty() ? QStringLiteral("0,1") : cpus;
}

QString LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// The encoder's common head: quiet, never reading its standard input.
QStringList Encoder()
{
    return { QStringLiteral("ffmpeg"), QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
             QStringLiteral("-v"),     QStringLiteral("error"),        QStringLiteral("-y") };
}

// Testsrc2's moving pattern and clock under a phone sensor's light grain, 16 Mbit/s H.264 with
// B pictures and a fixed key interval, and AAC stereo sound of a quiet tone with the beeps.
QString SourcePath()
{
    const QString path = QFileInfo(QualityClipFolder()).path() + QLatin1Char('/')
        + QString::fromLatin1(kSourceName);
    if (QFileInfo::exists(path))
        return path;
    QDir().mkpath(QFileInfo(path).path());
    const QString beep = QStringLiteral("0.05*sin(2*PI*440*t)+0.6*sin(2*PI*1000*t)*"
                                        "between(mod(t,%1),%2,%3)")
                             .arg(kBeepEvery)
                             .arg(kBeepAt)
                             .arg(kBeepAt + 0.1);
    const QString graph
        = QStringLiteral("testsrc2=s=1920x1080:r=%1,noise=alls=4:allf=t,format=yuv420p[v];"
                         "aevalsrc=exprs='%2|%2':s=48000[a]")
              .arg(kRate)
              .arg(beep);
    const QString part = path + QStringLiteral(".part.mp4");
    std::fprintf(stderr, "making %s (several minutes, once)\n", qPrintable(path));
    const TToolRun run = RunTool(Encoder()
                                     + QStringList { QStringLiteral("-filter_complex"),
                                                     graph,
                                                     QStringLiteral("-map"),
                                                     QStringLiteral("[v]"),
                                                     QStringLiteral("-map"),
                                                     QStringLiteral("[a]"),
                                                     QStringLiteral("-c:v"),
                                                     QStringLiteral("libx264"),
                                                     QStringLiteral("-preset"),
                                                     QStringLiteral("veryfast"),
                                                     QStringLiteral("-b:v"),
                                                     QStringLiteral("16M"),
                                                     QStringLiteral("-maxrate"),
                                                     QStringLiteral("20M"),
                                                     QStringLiteral("-bufsize"),
                                                     QStringLiteral("32M"),
                                                     QStringLiteral("-g"),
                                                     QString::number(kKeyInterval),
                                                     QStringLiteral("-keyint_min"),
                                                     QString::number(kKeyInterval),
                                                     QStringLiteral("-sc_threshold"),
                                                     QStringLiteral("0"),
                                                     QStringLiteral("-pix_fmt"),
                                                     QStringLiteral("yuv420p"),
                                                     QStringLiteral("-c:a"),
                                                     QStringLiteral("aac"),
                                                     QStringLiteral("-b:a"),
                                                     QStringLiteral("192k"),
                                                     QStringLiteral("-t"),
                                                     QString::number(kSourceSeconds),
                                                     QStringLiteral("-f"),
                                                     QStringLiteral("mp4"),
                                                     part },
                                 3600000);
    if (!run.ended) {
        QFile::remove(part);
        std::fprintf(stderr, "source not made: %s\n", run.err.right(400).constData());
        return {};
    }
    return QFile::rename(part, path) ? path : QString();
}

// The child: one job of input into output (the part start..end; end below 0: the whole), its
// time, encoder runs and end on one line.
int RunOne(const QString &input, const QString &output, double start, double end)
{
    QTemporaryDir tools;
    TJobSpec spec = RealToolsSpec(input, output, TOutputFormat::MP4, tools.path());
    spec.settings.RateMode = TRateMode::Quality;
    spec.settings.Quality = TQualityLevel::Standard;
    spec.choices.start = start;
    spec.choices.end = end;
    QElapsedTimer clock;
    clock.start();
    const std::optional<TJobReport> report = RunJobToItsEnd(spec, 3600s);
    std::printf("%.2f %d %s\n", clock.nsecsElapsed() / 1e9, report ? report->encoderRuns : 0,
                !report                       ? "no-end"
                    : report->error.isEmpty() ? "ok"
                                              : qPrintable(report->error.simplified()));
    return 0;
}

// What the prober reads of a file's first picture and sound streams, the pictures counted (one
// packet each in H.264, read without decoding).
struct TStreams
{
    double seconds = 0; // the container's
    double videoStart = 0;
    double videoSeconds = 0;
    int pictures = 0;
    QSize size;
    bool hasSound = false;
    double soundStart = 0;
    double soundSeconds = 0;
    int soundRate = 0;
};

std::optional<TStreams> ProbeStreams(const QString &path)
{
    const TToolRun run = RunTool(
        { QStringLiteral("ffprobe"), QStringLiteral("-v"), QStringLiteral("error"),
          QStringLiteral("-count_packets"), QStringLiteral("-show_entries"),
          QStringLiteral("stream=codec_type,start_time,duration,nb_read_packets,width,height,"
                         "sample_rate:format=duration"),
          QStringLiteral("-of"), QStringLiteral("compact"), path },
        600000);
    if (!run.ended)
        return std::nullopt;
    TStreams streams;
    bool video = false;
    for (const QString &line : QString::fromUtf8(run.out).split(QLatin1Char('\n'))) {
        QHash<QString, QString> field;
        const QStringList parts = line.split(QLatin1Char('|'));
        for (const QString &part : parts.mid(1))
            field.insert(part.section(QLatin1Char('='), 0, 0), part.section(QLatin1Char('='), 1));
        if (parts.value(0) == QLatin1String("format"))
            streams.seconds = field.value(QStringLiteral("duration")).toDouble();
        if (parts.value(0) != QLatin1String("stream"))
            continue;
        const QString type = field.value(QStringLiteral("codec_type"));
        if (type == QLatin1String("video") && !video) {
            video = true;
            streams.videoStart = field.value(QStringLiteral("start_time")).toDouble();
            streams.videoSeconds = field.value(QStringLiteral("duration")).toDouble();
            streams.pictures = field.value(QStringLiteral("nb_read_packets")).toInt();
            streams.size = QSize(field.value(QStringLiteral("width")).toInt(),
                                 field.value(QStringLiteral("height")).toInt());
        } else if (type == QLatin1String("audio") && !streams.hasSound) {
            streams.hasSound = true;
            streams.soundStart = field.value(QStringLiteral("start_time")).toDouble();
            streams.soundSeconds = field.value(QStringLiteral("duration")).toDouble();
            streams.soundRate = field.value(QStringLiteral("sample_rate")).toInt();
        }
    }
    if (!video)
        return std::nullopt;
    return streams;
}

// The beeps' starts in a file's sound, in seconds on its picture's time line: the first sample
// of the left channel over half the beep's height after half a second under it.
std::vector<double> BeepStarts(const QString &path, const TStreams &streams)
{
    std::vector<double> starts;
    if (!streams.hasSound || streams.soundRate <= 0)
        return starts;
    // At the stream's own rate: a resampler's filter would move the start.
    const TToolRun run
        = RunToolOn(Cpus(),
                    Encoder()
                        + QStringList { QStringLiteral("-i"), path, QStringLiteral("-map"),
                                        QStringLiteral("0:a:0"), QStringLiteral("-af"),
                                        QStringLiteral("pan=mono|c0=c0"), QStringLiteral("-c:a"),
                                        QStringLiteral("pcm_s16le"), QStringLiteral("-f"),
                                        QStringLiteral("s16le"), QStringLiteral("-") },
                    600000);
    if (!run.ended)
        return starts;
    const auto *samples = reinterpret_cast<const qint16 *>(run.out.constData());
    const qint64 count = run.out.size() / 2;
    const int threshold = int(0.3 * 32767);
    const qint64 quiet = streams.soundRate / 2;
    qint64 last = -quiet - 1;
    for (qint64 i = 0; i < count; ++i) {
        if (std::abs(int(samples[i])) < threshold)
            continue;
        if (i - last > quiet)
            starts.push_back(streams.soundStart + double(i) / streams.soundRate
                             - streams.videoStart);
        last = i;
    }
    return starts;
}

// A picture's likeness to a reference picture: picture a of file a (yuv420p, at its size)
// against picture b of file b scaled to a's size as the job scales (bicubic).
struct TLikeness
{
    double psnr = 0; // dB; infinite for the same pixels
    double ssim = 0;
    bool read = false;
};

TLikeness Compare(const QString &fileA, int a, const QString &fileB, int b, QSize size)
{
    const QString graph = QStringLiteral("[0:v]select='eq(n,%1)',format=yuv420p,setpts=N[o];"
                                         "[1:v]select='eq(n,%2)',scale=%3:%4:flags=bicubic,"
                                         "format=yuv420p,setpts=N,split[r1][r2];"
                                         "[o][r1]psnr[p];[p][r2]ssim")
                              .arg(a)
                              .arg(b)
                              .arg(size.width())
                              .arg(size.height());
    const TToolRun run
        = RunToolOn(Cpus(),
                    { QStringLiteral("ffmpeg"), QStringLiteral("-hide_banner"),
                      QStringLiteral("-nostdin"), QStringLiteral("-nostats"), QStringLiteral("-i"),
                      fileA, QStringLiteral("-i"), fileB, QStringLiteral("-filter_complex"), graph,
                      QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-") },
                    120000);
    static const QRegularExpression psnr(QStringLiteral("PSNR .* average:([0-9.]+|inf)"));
    static const QRegularExpression ssim(QStringLiteral("SSIM .* All:([0-9.]+)"));
    const QString said = QString::fromUtf8(run.err);
    const QRegularExpressionMatch p = psnr.match(said);
    const QRegularExpressionMatch s = ssim.match(said);
    TLikeness likeness;
    if (!run.ended || !p.hasMatch() || !s.hasMatch()) {
        std::fprintf(stderr, "no comparison: %s\n", run.err.right(400).constData());
        return likeness;
    }
    likeness.psnr = p.captured(1) == QLatin1String("inf") ? INFINITY : p.captured(1).toDouble();
    likeness.ssim = s.captured(1).toDouble();
    likeness.read = true;
    return likeness;
}

// Pictures of a file by their numbers in decoding order from its start (no seek), written
// losslessly in that order to one file.
bool TakePictures(const QString &input, const QList<int> &numbers, const QString &into)
{
    QStringList terms;
    for (int n : numbers)
        terms << QStringLiteral("eq(n,%1)").arg(n);
    const TToolRun run = RunToolOn(
        Cpus(),
        Encoder()
            + QStringList { QStringLiteral("-i"), input, QStringLiteral("-map"),
                            QStringLiteral("0:v:0"), QStringLiteral("-vf"),
                            QStringLiteral("select='%1'").arg(terms.join('+')),
                            QStringLiteral("-fps_mode"), QStringLiteral("passthrough"),
                            QStringLiteral("-frames:v"), QString::number(numbers.size()),
                            QStringLiteral("-c:v"), QStringLiteral("ffv1"), QStringLiteral("-f"),
                            QStringLiteral("nut"), into },
        1200000);
    if (!run.ended)
        std::fprintf(stderr, "pictures not taken: %s\n", run.err.right(400).constData());
    return run.ended;
}

QString Decibels(double psnr)
{
    return std::isinf(psnr) ? QStringLiteral("  same") : QString::number(psnr, 'f', 2);
}

// One picture of the part against the source's picture asked and its neighbours.
void PrintLikeness(const QString &which, const QString &pictures, int index, const QString &sources,
                   int firstSource, int asked, QSize size)
{
    std::printf("%s against the source's pictures, at %dx%d:\n", qPrintable(which), size.width(),
                size.height());
    for (int k = 0; k < 3; ++k) {
        const int number = asked - 1 + k;
        const TLikeness likeness = Compare(pictures, index, sources, firstSource + k, size);
        std::printf("  source picture %5d (%-9s)  PSNR %6s dB  SSIM %.4f%s\n", number,
                    qPrintable(TimeText(double(number) / kRate)),
                    qPrintable(Decibels(likeness.psnr)), likeness.ssim,
                    number == asked ? "   <- the one asked" : "");
    }
}

// The same arguments with the seek moved after the input: the encoder decodes from the start.
QStringList SeekAfterInput(QStringList args)
{
    const int seek = int(args.indexOf(QStringLiteral("-ss")));
    const int input = int(args.indexOf(QStringLiteral("-i")));
    if (seek < 0 || input < seek)
        return args;
    const QString time = args[seek + 1];
    args.remove(seek, 2);
    args.insert(input, QStringLiteral("-ss"));
    args.insert(input + 1, time);
    return args;
}

struct TJobRow
{
    const char *name = "";
    double start = 0;
    double end = -1; // below 0: the whole
    QString output;
    TToolRun run;
    double jobSeconds = 0;
    QString outcome; // the job's end and the load before it
    std::optional<TStreams> streams;
};

QString Median(std::vector<double> values)
{
    if (values.empty())
        return QStringLiteral("-");
    std::sort(values.begin(), values.end());
    return QString::number(values[values.size() / 2], 'f', 2);
}

// The cut's steps as the job plans them, the paths shortened to their names.
void PrintPlan(const QString &source)
{
    const ProgramOutput read = RunForOutput(ProbeInputArgs(ClipProber(), source));
    const std::optional<TInputProperties> properties
        = read.status == 0 ? ParseProbedInput(read.printed) : std::nullopt;
    TEncodeSpec spec;
    spec.convertExe = QStringLiteral("ffmpeg");
    spec.input = source;
    spec.output = QStringLiteral("/tmp/part.mp4");
    spec.settings.Format = TOutputFormat::MP4;
    spec.settings.RateMode = TRateMode::Quality;
    spec.settings.Quality = TQualityLevel::Standard;
    spec.choices.start = kCutStart;
    spec.choices.end = kCutEnd;
    const TEncodePlan plan = PlanEncode(spec, properties);
    for (const TEncodeStep &step : plan.steps) {
        QStringList args = step.args;
        for (QString &arg : args)
            if (arg.startsWith(QLatin1Char('/')) || arg.startsWith(QLatin1String("file:")))
                arg = QFileInfo(arg).fileName();
        std::printf("  %s\n", qPrintable(args.join(QLatin1Char(' '))));
    }
    if (!plan.refusal.isEmpty())
        std::printf("  refused: %s\n", qPrintable(plan.refusal));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 6 && args[1] == QLatin1String("job"))
        return RunOne(args[2], args[3], args[4].toDouble(), args[5].toDouble());

    // Each figure as it comes: the whole run takes many minutes.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QString source = SourcePath();
    const std::optional<TStreams> sourceStreams
        = source.isEmpty() ? std::nullopt : ProbeStreams(source);
    if (!sourceStreams) {
        std::fprintf(stderr, "no source\n");
        return 1;
    }
    const QString cpus = Cpus();
    std::printf("Source: %s, %dx%d, %d pictures at %d images/s (%.3f s), H.264 16 Mbit/s with a "
                "key picture every %.1f s, AAC stereo 192 kbit/s with a beep every %.0f s at "
                "+%.1f s; %.1f Mo\n",
                qPrintable(QFileInfo(source).fileName()), sourceStreams->size.width(),
                sourceStreams->size.height(), sourceStreams->pictures, kRate,
                sourceStreams->videoSeconds, double(kKeyInterval) / kRate, kBeepEvery, kBeepAt,
                QFileInfo(source).size() / 1e6);
    std::printf("The part's steps as the job plans them:\n");
    PrintPlan(source);

    QTemporaryDir work;
    std::vector<TJobRow> jobs(2);
    jobs[0].name = "part 5:00-5:40";
    jobs[0].start = kCutStart;
    jobs[0].end = kCutEnd;
    jobs[0].output = work.filePath(QStringLiteral("part.mp4"));
    jobs[1].name = "whole 10:00";
    jobs[1].output = work.filePath(QStringLiteral("whole.mp4"));
    for (TJobRow &job : jobs) {
        std::fprintf(stderr, "%s: running (load %s)\n", job.name, qPrintable(LoadAverage()));
        const QString load = LoadAverage();
        job.run
            = RunToolTimed(cpus,
                           { QCoreApplication::applicationFilePath(), QStringLiteral("job"), source,
                             job.output, QString::number(job.start), QString::number(job.end) },
                           4000000);
        const QStringList said = QString::fromUtf8(job.run.out).trimmed().split(QLatin1Char(' '));
        job.jobSeconds = said.value(0).toDouble();
        job.outcome = said.mid(2).join(QLatin1Char(' ')) + QStringLiteral(" (load before: ") + load
            + QStringLiteral(")");
        job.streams = ProbeStreams(job.output);
    }

    std::printf(
        "\nThe real job at the default settings (MP4, constant quality Standard, 900x500 "
        "box), each in a process of its own on CPUs %s; wall: the job's own, from its start to "
        "its report; cpu: the process's and its children's (prober, encoder):\n",
        qPrintable(cpus));
    std::printf("%-15s %8s %8s %9s %9s %9s %8s %9s  %s\n", "job", "wall s", "cpu s", "size Mo",
                "length s", "video s", "pictures", "picture", "end");
    for (const TJobRow &job : jobs) {
        const TStreams facts = job.streams.value_or(TStreams {});
        std::printf("%-15s %8.1f %8.1f %9.2f %9.3f %9.3f %8d %4dx%-4d  %s\n", job.name,
                    job.jobSeconds, job.run.cpuSeconds, QFileInfo(job.output).size() / 1e6,
                    facts.seconds, facts.videoSeconds, facts.pictures, facts.size.width(),
                    facts.size.height(), qPrintable(job.outcome));
    }
    if (jobs[0].jobSeconds > 0 && jobs[1].jobSeconds > 0 && jobs[0].run.cpuSeconds > 0)
        std::printf("part / whole: wall %.3f, cpu %.3f (the part is %.3f of the length)\n",
                    jobs[0].jobSeconds / jobs[1].jobSeconds,
                    jobs[0].run.cpuSeconds / jobs[1].run.cpuSeconds,
                    (kCutEnd - kCutStart) / kSourceSeconds);

    // The source's pictures around the part's ends, by their numbers from its start.
    const int firstAsked = int(std::lround(kCutStart * kRate));
    const int lastAsked = int(std::lround(kCutEnd * kRate)) - 1;
    const QString sources = work.filePath(QStringLiteral("source-pictures.nut"));
    const QString parts = work.filePath(QStringLiteral("part-pictures.nut"));
    const std::optional<TStreams> &part = jobs[0].streams;
    if (part && part->pictures > 0
        && TakePictures(
            source,
            { firstAsked - 1, firstAsked, firstAsked + 1, lastAsked - 1, lastAsked, lastAsked + 1 },
            sources)
        && TakePictures(jobs[0].output, { 0, part->pictures - 1 }, parts)) {
        std::printf("\nThe part's ends (%d pictures asked: %s to %s less one picture):\n",
                    lastAsked - firstAsked + 1, qPrintable(TimeText(kCutStart)),
                    qPrintable(TimeText(kCutEnd)));
        PrintLikeness(QStringLiteral("First picture (output picture 0)"), parts, 0, sources, 0,
                      firstAsked, part->size);
        PrintLikeness(QStringLiteral("Last picture (output picture %1)").arg(part->pictures - 1),
                      parts, 1, sources, 3, lastAsked, part->size);
    }

    std::printf("\nThe sound: beeps' starts on the picture's time line (first sample over half "
                "the beep's height)\n");
    const std::vector<double> sourceBeeps = BeepStarts(source, *sourceStreams);
    auto sourceBeepNear = [&](double at) -> std::optional<double> {
        for (double beep : sourceBeeps)
            if (std::abs(beep - at) < 0.25)
                return beep;
        return std::nullopt;
    };
    for (const TJobRow &job : jobs) {
        if (!job.streams)
            continue;
        const std::vector<double> beeps = BeepStarts(job.output, *job.streams);
        std::printf("%s: sound starts at %.4f s, picture at %.4f s; %zu beeps\n", job.name,
                    job.streams->soundStart, job.streams->videoStart, beeps.size());
        for (double beep : beeps) {
            const double inSource = beep + job.start;
            if (job.end >= 0 ? beep > 35 : std::abs(inSource - kCutStart - kBeepAt) > 0.25)
                continue;
            const std::optional<double> original = sourceBeepNear(inSource);
            if (!original)
                continue;
            std::printf("  at %8.4f s, in the source at %8.4f s (%s): off by %+.2f ms\n", beep,
                        *original, qPrintable(TimeText(*original)),
                        (beep + job.start - *original) * 1000);
        }
    }

    // The dialog's picture of the input at a time, with its own arguments (the seek before the
    // input), against the same with the seek after the input: a decode from its start.
    std::printf("\nThe dialog's picture (PictureAtArgs, into its %dx%d frame, PNG) on CPUs %s: "
                "seek before the input, median of 3; the same with -ss after -i (a decode from "
                "the start), once\n",
                kFrameWidth, kFrameHeight, qPrintable(cpus));
    std::printf("%-8s %12s %12s %14s %14s\n", "time", "seek wall s", "seek cpu s", "decode wall s",
                "decode cpu s");
    const QString png = work.filePath(QStringLiteral("picture.png"));
    for (double at : { 30.0, 300.0, 570.0 }) {
        const QStringList seeking
            = PictureAtArgs(QStringLiteral("ffmpeg"), source, at, kFrameWidth, kFrameHeight, png);
        std::vector<double> wall, cpu;
        for (int i = 0; i < 3; ++i) {
            const TToolRun run = RunToolTimed(cpus, seeking, 600000);
            if (run.ended) {
                wall.push_back(run.seconds);
                cpu.push_back(run.cpuSeconds);
            }
        }
        const TToolRun decoded = RunToolTimed(cpus, SeekAfterInput(seeking), 600000);
        std::printf("%-8s %12s %12s %14.2f %14.2f\n", qPrintable(TimeText(at)),
                    qPrintable(Median(wall)), qPrintable(Median(cpu)),
                    decoded.ended ? decoded.seconds : -1, decoded.ended ? decoded.cpuSeconds : -1);
    }
    // The seek lands on the picture asked: the dialog's picture at 5:00 at full size, and the
    // same seek written losslessly, against the source's pictures.
    const QString full = work.filePath(QStringLiteral("full.png"));
    const TToolRun shown
        = RunToolOn(cpus,
                    PictureAtArgs(QStringLiteral("ffmpeg"), source, kCutStart,
                                  sourceStreams->size.width(), sourceStreams->size.height(), full));
    const QString taken = work.filePath(QStringLiteral("taken.nut"));
    const TToolRun take = RunToolOn(
        cpus,
        Encoder()
            + QStringList { QStringLiteral("-ss"), QString::number(kCutStart, 'f', 3),
                            QStringLiteral("-i"), source, QStringLiteral("-frames:v"),
                            QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("ffv1"),
                            QStringLiteral("-f"), QStringLiteral("nut"), taken });
    if (QFileInfo::exists(sources)) {
        if (shown.ended)
            PrintLikeness(QStringLiteral("The dialog's picture at 5:00 (PNG, RGB)"), full, 0,
                          sources, 0, firstAsked, sourceStreams->size);
        if (take.ended)
            PrintLikeness(QStringLiteral("The same seek written losslessly (YUV)"), taken, 0,
                          sources, 0, firstAsked, sourceStreams->size);
    }
    return 0;
}
