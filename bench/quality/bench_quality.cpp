// What each rate mode gives, through the program's own plan and the real job: every quality clip
// in every format at the default settings, in the bit-rate mode of 800 kbit/s, the constant
// quality at each level, and a maximum size of 8 and 25 Mo (on the clips played six times, 60 s,
// so that the size asks what it asks of a real video) with the box ladder and without it (the
// same box as an exact size, which the ladder leaves alone). Each job runs in a process of its
// own bound to two CPUs of its own, several at once. Prints size, SSIM against the source and
// the job's time; asserts nothing.
#include "ChildProcess.h"
#include "Clip.h"
#include "QualityClips.h"
#include "RealJob.h"
#include "ToolRun.h"
#include "UFormats.h"
#include "UInputProperties.h"
#include "UPicturePlan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// The modes a row is made in, by the name the child is told.
struct TMode
{
    const char *name;
    TRateMode rateMode;
    TQualityLevel level;
    int maxMo; // size mode: the maximum; the 60 s input
    bool ladder; // size mode: the box may shrink
};
const TMode kModes[] = {
    { "800k", TRateMode::BitRate, TQualityLevel::Standard, 0, false },
    { "Standard", TRateMode::Quality, TQualityLevel::Standard, 0, false },
    { "Haute", TRateMode::Quality, TQualityLevel::High, 0, false },
    { "TresHaute", TRateMode::Quality, TQualityLevel::VeryHigh, 0, false },
    { "8Mo", TRateMode::Size, TQualityLevel::Standard, 8, true },
    { "8Mo-fixe", TRateMode::Size, TQualityLevel::Standard, 8, false },
    { "25Mo", TRateMode::Size, TQualityLevel::Standard, 25, true },
    { "25Mo-fixe", TRateMode::Size, TQualityLevel::Standard, 25, false },
};

const TMode *ModeNamed(const QString &name)
{
    for (const TMode &mode : kModes)
        if (name == QLatin1String(mode.name))
            return &mode;
    return nullptr;
}

// The child: one job of input into output, its time and end on one line.
int RunOne(TOutputFormat format, const TMode &mode, const QString &input, const QString &output)
{
    QTemporaryDir tools;
    TJobSpec spec = RealToolsSpec(input, output, format, tools.path());
    spec.settings.RateMode = mode.rateMode;
    spec.settings.Quality = mode.level;
    if (mode.maxMo > 0)
        spec.settings.MaxSizeMB = mode.maxMo;
    if (mode.maxMo > 0 && !mode.ladder) {
        // The box the picture fits in, as an exact size: the same picture, never shrunk.
        const ProgramOutput read = RunForOutput(ProbeInputArgs(ClipProber(), input));
        const std::optional<TInputProperties> properties
            = read.status == 0 ? ParseProbedInput(read.printed) : std::nullopt;
        if (!properties) {
            std::printf("0 0 unread\n");
            return 1;
        }
        const TPicturePlan picture = PlanPicture(*properties, spec.settings);
        spec.settings.Width = picture.width;
        spec.settings.Height = picture.height;
        spec.settings.ExactSize = true;
    }
    QElapsedTimer clock;
    clock.start();
    const std::optional<TJobReport> report = RunJobToItsEnd(spec, 900s);
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::printf("%.2f %d %s\n", seconds, report ? report->encoderRuns : 0,
                !report                       ? "no-end"
                    : report->error.isEmpty() ? "ok"
                                              : qPrintable(report->error.simplified()));
    return 0;
}

struct TRow
{
    int clip = 0;
    TOutputFormat format = TOutputFormat::MP4;
    const TMode *mode = nullptr;
    QString input;
    QString output;
    // What came of it.
    double seconds = 0;
    int runs = 0;
    QString end;
    qint64 bytes = 0;
    QSize picture;
    std::optional<double> ssim; // at the output's own picture
    std::optional<double> ssimFull; // at the settings' box picture (smaller ones enlarged)
};

// The clip played six times over, for the size rows.
QString Longer(const QString &clip)
{
    const QString path = QFileInfo(clip).path() + QStringLiteral("/") + QFileInfo(clip).baseName()
        + QStringLiteral("-60s.mov");
    if (QFileInfo::exists(path))
        return path;
    const TToolRun run
        = RunTool({ QStringLiteral("ffmpeg"), QStringLiteral("-v"), QStringLiteral("error"),
                    QStringLiteral("-nostdin"), QStringLiteral("-y"),
                    QStringLiteral("-stream_loop"), QStringLiteral("5"), QStringLiteral("-i"), clip,
                    QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
                    QStringLiteral("mov"), path + QStringLiteral(".part") });
    return run.ended && QFile::rename(path + QStringLiteral(".part"), path) ? path : QString();
}

QString Figure(const std::optional<double> &value)
{
    return value ? QString::number(*value, 'f', 4) : QStringLiteral("  -   ");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5) {
        const TMode *mode = ModeNamed(args[2]);
        if (!mode)
            return 2;
        return RunOne(FormatFromStoreText(args[1]).format, *mode, args[3], args[4]);
    }

    // BENCH_QUALITY_MODES=800k,Standard,8Mo runs only those rows.
    const QStringList only
        = qEnvironmentVariable("BENCH_QUALITY_MODES").split(QLatin1Char(','), Qt::SkipEmptyParts);
    QTemporaryDir work;
    std::vector<TRow> rows;
    const QList<TQualityClipFacts> clips = QualityClips();
    for (int clip = 0; clip < clips.size(); ++clip) {
        const QString path = QualityClipPath(clips[clip].clip);
        const QString longer = path.isEmpty() ? QString() : Longer(path);
        if (longer.isEmpty()) {
            std::fprintf(stderr, "clip %s could not be made\n", clips[clip].name);
            return 1;
        }
        for (TOutputFormat format : AllOutputFormats())
            for (const TMode &mode : kModes) {
                if (!only.isEmpty() && !only.contains(QString::fromLatin1(mode.name)))
                    continue;
                TRow row;
                row.clip = clip;
                row.format = format;
                row.mode = &mode;
                row.input = mode.maxMo > 0 ? longer : path;
                row.output = work.filePath(
                    QStringLiteral("%1-%2-%3%4")
                        .arg(QString::fromLatin1(clips[clip].name), FormatStoreText(format),
                             QString::fromLatin1(mode.name), FormatExtension(format)));
                rows.push_back(row);
            }
    }

    // Seven jobs at once, each on its own pair of CPUs; the fifteenth CPU measures.
    const int pairs = std::max(1, std::min(7, (QThread::idealThreadCount() - 1) / 2));
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> workers;
    for (int pair = 0; pair < pairs; ++pair)
        workers.emplace_back([&, pair] {
            const QString cpus = QStringLiteral("%1,%2").arg(2 * pair).arg(2 * pair + 1);
            for (size_t i = next++; i < rows.size(); i = next++) {
                TRow &row = rows[i];
                const TToolRun run = RunToolOn(
                    cpus,
                    { QCoreApplication::applicationFilePath(), FormatStoreText(row.format),
                      QString::fromLatin1(row.mode->name), row.input, row.output },
                    1000000);
                const QStringList said = QString::fromUtf8(run.out).trimmed().split(' ');
                row.seconds = said.value(0).toDouble();
                row.runs = said.value(1).toInt();
                row.end = said.mid(2).join(' ');
                row.bytes = QFileInfo(row.output).size();
            }
        });
    for (std::thread &worker : workers)
        worker.join();

    // SSIM at the output's picture, and for the size rows at the box's picture too.
    next = 0;
    workers.clear();
    // As many comparisons as encodes: each one's filters take several cores, and twelve at once
    // pushed a shared 15-core machine's load past 140.
    for (int w = 0; w < pairs; ++w)
        workers.emplace_back([&] {
            for (size_t i = next++; i < rows.size(); i = next++) {
                TRow &row = rows[i];
                if (row.bytes <= 0)
                    continue;
                if (const std::optional<TVideoShape> shape = ProbeVideoShape(row.output))
                    row.picture = shape->size;
                row.ssim = SsimAgainstSource(row.output, row.input);
                if (row.mode->maxMo > 0) {
                    const TToolRun probe
                        = RunTool(ProbeInputArgs(QStringLiteral("ffprobe"), row.input));
                    const std::optional<TInputProperties> properties = ParseProbedInput(probe.out);
                    TConversionSettings settings;
                    settings.Format = row.format;
                    const TPicturePlan box
                        = properties ? PlanPicture(*properties, settings) : TPicturePlan {};
                    row.ssimFull
                        = SsimAgainstSource(row.output, row.input, QSize(box.width, box.height));
                }
                QFile::remove(row.output);
            }
        });
    for (std::thread &worker : workers)
        worker.join();

    std::printf("Each job through the real job at the default settings (900x500 box, 30 "
                "images/s), on two CPUs of its own, %d at once. Size rows: the clip played six "
                "times (60 s); -fixe: the same box as an exact size (no ladder).\n",
                pairs);
    std::printf("SSIM: against the source at the output's picture; full: at the box's picture, "
                "a smaller picture enlarged (bicubic)\n");
    std::printf("%-9s %-5s %-10s %9s %7s %7s %7s %9s %6s %4s %s\n", "clip", "fmt", "mode",
                "size Mo", "kbit/s", "SSIM", "full", "picture", "time s", "runs", "end");
    for (const TRow &row : rows) {
        const double seconds = row.mode->maxMo > 0 ? 6 * kQualityClipSeconds : kQualityClipSeconds;
        std::printf("%-9s %-5s %-10s %9.3f %7.0f %7s %7s %4dx%-4d %6.1f %4d %s\n",
                    clips[row.clip].name, qPrintable(FormatStoreText(row.format)), row.mode->name,
                    row.bytes / 1e6, row.bytes * 8 / 1000.0 / seconds, qPrintable(Figure(row.ssim)),
                    qPrintable(Figure(row.ssimFull)), row.picture.width(), row.picture.height(),
                    row.seconds, row.runs, qPrintable(row.end));
    }
    return 0;
}
