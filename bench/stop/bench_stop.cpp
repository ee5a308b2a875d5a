// How long the user's stop takes through the main window with the real encoder, and what it
// leaves. Prints figures; asserts nothing. Runs with Qt's offscreen platform.
//   For each format (MP4, WebM, FLV) at the design's 900x500 on a 60 s 1280x720 clip, the convert
//   button starts the job and, once 4 s are converted, the same button stops it: the time from
//   that click to the window's report (JobReported), whether the box says the partial file was
//   kept, its length as the prober reads it and whether the prober decodes it to its end.
//   Then the same moment with the encoder killed (SIGKILL, the earlier stop): the time to the
//   report, and whether an earlier output stayed as it was.
//   Last, when Debian's chromium is installed, whether a headless browser loads the kept MP4 and
//   WebM files and starts playing them.
// BENCH_RUNS sets the runs per format and kind (3 by default).
#include "BoxWatcher.h"
#include "ChildProcess.h"
#include "MainUi.h"
#include "ProcessTable.h"
#include "UApplication.h"
#include "UConversionSettings.h"
#include "UFormats.h"
#include "UJobProgress.h"
#include "UMain.h"
#include "WindowTest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <signal.h>

namespace {

constexpr double kStopAtSeconds = 4.0;
// Longest wait for the job to reach kStopAtSeconds, and for its report after the stop or kill.
constexpr int kReachMs = 180000;
constexpr int kReportMs = 60000;
// Runs cut short by someone else that are made again, per format and kind.
constexpr int kRetries = 3;

// Jobs that did not report, and formats short of runs: the figures around them mean less.
int g_failedJobs = 0;

struct FormatCase
{
    TOutputFormat format;
    const char *name;
};

const FormatCase kFormats[] = { { TOutputFormat::MP4, "MP4" },
                                { TOutputFormat::WEBM, "WebM" },
                                { TOutputFormat::AV1, "AV1" },
                                { TOutputFormat::FLV, "FLV" } };

double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// What the real prober says of a file: its length, and whether decoding every packet
// (-count_frames) gets to the end without an error line.
struct ProbeResult
{
    double seconds = -1;
    bool readsToEnd = false;
    QString frames; // nb_read_frames per stream
    QString errors; // what -v error printed
};

ProbeResult Probe(const QString &path)
{
    ProbeResult result;
    const QString argument = QStringLiteral("file:") + path;
    QProcess length;
    length.start(QStringLiteral(STOP_PROBER),
                 { "-v", "error", "-show_entries", "format=duration", "-of",
                   "default=noprint_wrappers=1:nokey=1", argument });
    if (length.waitForFinished(60000) && length.exitStatus() == QProcess::NormalExit
        && length.exitCode() == 0) {
        bool ok = false;
        const double seconds = length.readAllStandardOutput().trimmed().toDouble(&ok);
        if (ok)
            result.seconds = seconds;
    } else {
        length.kill();
        length.waitForFinished();
    }
    QProcess decode;
    decode.start(QStringLiteral(STOP_PROBER),
                 { "-v", "error", "-count_frames", "-show_entries", "stream=nb_read_frames", "-of",
                   "csv=p=0", argument });
    const bool ended = decode.waitForFinished(120000);
    if (!ended) {
        decode.kill();
        decode.waitForFinished();
    }
    result.frames = QString::fromUtf8(decode.readAllStandardOutput()).simplified();
    result.errors = QString::fromUtf8(decode.readAllStandardError()).trimmed();
    result.readsToEnd = ended && decode.exitStatus() == QProcess::NormalExit
        && decode.exitCode() == 0 && result.errors.isEmpty();
    return result;
}

// Names in folder other than keep: what a job left beside its output.
QStringList Leftovers(const QString &folder, const QString &keep)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(keep);
    return names;
}

// Starts a job from the window as the user does. True when it runs.
bool StartJob(TfrmMain &form, const QString &input, const QString &output)
{
    const TMainUi ui = MainUi(form);
    ui.edtInput->clear(); // the button is enabled again only by an edit
    ui.edtInput->setText(input);
    ui.edtOutput->setText(output);
    UserClick(ui.btnConvert);
    return form.Queue.Job().IsActive();
}

QString OneLine(QString text)
{
    return text.replace(QLatin1Char('\n'), QStringLiteral(" / "));
}

// Starts a job and pumps until it has converted kStopAtSeconds. False when the click started no
// job, when the job ended before (another program's window stops every encoder of this name it
// finds at its start and close, so a window test running beside the bench ends ours), or when it
// did not get there in time (it is then stopped); why says which, and the job has reported.
bool StartAndReach(TfrmMain &form, BoxWatcher &boxes, QSignalSpy &reported, const QString &input,
                   const QString &output, QString *why)
{
    if (!StartJob(form, input, output)) {
        *why = QStringLiteral("the click started no job: ") + boxes.Take().join(" | ");
        return false;
    }
    const bool reached = PumpUntil(
        [&] {
            const auto converted = form.Queue.Job().Progress().ConvertedSeconds();
            return !form.Queue.Job().IsActive() || (converted && *converted >= kStopAtSeconds);
        },
        std::chrono::milliseconds(kReachMs));
    if (reached && form.Queue.Job().IsActive())
        return true;
    if (form.Queue.Job().IsActive())
        UserClick(MainUi(form).btnConvert);
    if (reported.isEmpty())
        reported.wait(kReportMs);
    *why = reached ? QStringLiteral("the job ended before %1 s: ").arg(kStopAtSeconds)
                   : QStringLiteral("the job did not reach %1 s in %2 s: ")
                         .arg(kStopAtSeconds)
                         .arg(kReachMs / 1000);
    *why += OneLine(boxes.Take().join(" | "));
    return false;
}

struct StopRun
{
    QString interrupted; // why the job did not get to the stop point; empty when it did
    double seconds = -1; // stop click to report
    double convertedAtClick = -1;
    QString box;
    bool kept = false;
    QString boxLength; // the m:ss the box gave
    ProbeResult probe;
    QStringList leftovers;
};

struct KillRun
{
    QString interrupted; // why the job did not get to the kill point; empty when it did
    double seconds = -1; // kill to report
    double convertedAtKill = -1;
    QString box;
    bool earlierIntact = false;
    QStringList leftovers;
};

// One job stopped by the user. The run's folder holds nothing else, so that whatever the job
// leaves besides its output shows.
StopRun RunStop(TfrmMain &form, BoxWatcher &boxes, const QString &input, const QString &folder,
                const QString &name)
{
    StopRun run;
    QDir().mkpath(folder);
    const QString output = folder + QLatin1Char('/') + name;
    QSignalSpy reported(&form, &TfrmMain::JobReported);
    QElapsedTimer clock;
    bool clicked = false;
    const QMetaObject::Connection timing = QObject::connect(&form, &TfrmMain::JobReported, [&] {
        if (clicked)
            run.seconds = clock.nsecsElapsed() / 1e9;
    });
    boxes.Take();
    if (!StartAndReach(form, boxes, reported, input, output, &run.interrupted)) {
        QObject::disconnect(timing);
        return run;
    }
    run.convertedAtClick = *form.Queue.Job().Progress().ConvertedSeconds();
    clicked = true;
    clock.start();
    UserClick(MainUi(form).btnConvert);
    if (reported.isEmpty() && !reported.wait(kReportMs)) {
        ++g_failedJobs;
        std::fprintf(stderr, "the stopped job on %s did not report within %d s\n", qPrintable(name),
                     kReportMs / 1000);
    }
    QObject::disconnect(timing);
    run.box = boxes.Take().join(QStringLiteral(" | "));
    run.kept = run.box.contains(QStringLiteral("est gardée")) && QFile::exists(output);
    const QRegularExpressionMatch length
        = QRegularExpression(QStringLiteral("partielle \\((\\d+:\\d\\d)\\)")).match(run.box);
    if (length.hasMatch())
        run.boxLength = length.captured(1);
    if (QFile::exists(output))
        run.probe = Probe(output);
    run.leftovers = Leftovers(folder, name);
    return run;
}

// One job whose encoder is killed at the same point, over an earlier output that must stay.
KillRun RunKill(TfrmMain &form, BoxWatcher &boxes, const QString &input, const QString &folder,
                const QString &name)
{
    KillRun run;
    QDir().mkpath(folder);
    const QString output = folder + QLatin1Char('/') + name;
    const QByteArray earlier = "an earlier output, not a video: " + name.toUtf8();
    {
        QFile file(output);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(earlier) < 0) {
            run.interrupted = QStringLiteral("the earlier output could not be written");
            return run;
        }
    }
    QSignalSpy reported(&form, &TfrmMain::JobReported);
    QElapsedTimer clock;
    bool killed = false;
    const QMetaObject::Connection timing = QObject::connect(&form, &TfrmMain::JobReported, [&] {
        if (killed)
            run.seconds = clock.nsecsElapsed() / 1e9;
    });
    boxes.Take();
    if (!StartAndReach(form, boxes, reported, input, output, &run.interrupted)) {
        QObject::disconnect(timing);
        return run;
    }
    const std::vector<pid_t> encoders = ChildrenNamed(QStringLiteral("KWConvert.exe"));
    if (encoders.size() != 1) {
        run.interrupted = QStringLiteral("%1 encoders run, expected one").arg(encoders.size());
        if (form.Queue.Job().IsActive())
            UserClick(MainUi(form).btnConvert);
        if (reported.isEmpty())
            reported.wait(kReportMs);
        boxes.Take();
        QObject::disconnect(timing);
        return run;
    }
    run.convertedAtKill = *form.Queue.Job().Progress().ConvertedSeconds();
    killed = true;
    clock.start();
    kill(encoders.front(), SIGKILL);
    if (reported.isEmpty() && !reported.wait(kReportMs)) {
        ++g_failedJobs;
        std::fprintf(stderr, "the job on %s did not report its killed encoder within %d s\n",
                     qPrintable(name), kReportMs / 1000);
    }
    QObject::disconnect(timing);
    run.box = boxes.Take().join(QStringLiteral(" | "));
    QFile file(output);
    run.earlierIntact = file.open(QIODevice::ReadOnly) && file.readAll() == earlier;
    run.leftovers = Leftovers(folder, name);
    return run;
}

// "yes" or "no" when every run agrees, else how many of them said yes.
QString Agreement(int yes, int runs)
{
    if (yes == runs)
        return QStringLiteral("yes");
    if (yes == 0)
        return QStringLiteral("no");
    return QStringLiteral("%1/%2 yes").arg(yes).arg(runs);
}

// Opens the kept files in a headless browser: each <video> reports its state once its data has
// loaded and whether its playback starts (or its error).
void BrowserCheck(const QString &folder, const QStringList &videos)
{
    const QString browser = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (browser.isEmpty()) {
        std::printf("browser: chromium is not installed, check skipped\n");
        return;
    }
    if (videos.isEmpty()) {
        std::printf("browser: no kept MP4 or WebM file to open, check skipped\n");
        return;
    }
    QString elements;
    for (const QString &video : videos)
        elements += QStringLiteral("<video id=\"%1\" src=\"%1\" preload=\"auto\" muted></video>\n")
                        .arg(video);
    const QString page
        = QStringLiteral(
              "<!DOCTYPE html><html><body><pre id=\"result\"></pre>\n%1<script>\n"
              "function note(v, text) {\n"
              "  document.getElementById('result').textContent += v.id + ': ' + text + '\\n';\n"
              "}\n"
              "for (const v of document.querySelectorAll('video')) {\n"
              "  v.addEventListener('error', () => note(v, 'ERROR code=' + (v.error ? v.error.code "
              "+ ' '"
              " + v.error.message : '?')));\n"
              "  v.addEventListener('loadeddata', () => {\n"
              "    note(v, 'loadeddata readyState=' + v.readyState + ' duration=' +"
              " v.duration.toFixed(3) + ' size=' + v.videoWidth + 'x' + v.videoHeight);\n"
              // Headless, the page is printed before a seek or the playback's end completes, even
              // for an intact file: the check stops at the playback's start.
              "    v.play().then(() => note(v, 'playback started'),\n"
              "                  e => note(v, 'playback refused: ' + e));\n"
              "  }, { once: true });\n"
              "}\n"
              "</script></body></html>\n")
              .arg(elements);
    const QString pagePath = folder + QStringLiteral("/page.html");
    QFile file(pagePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(page.toUtf8()) < 0) {
        std::printf("browser: the page could not be written, check skipped\n");
        return;
    }
    file.close();
    QTemporaryDir profile;
    QProcess chromium;
    chromium.setStandardErrorFile(QProcess::nullDevice());
    chromium.start(
        browser,
        { "--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking",
          "--disable-component-update", "--disable-sync", "--no-first-run",
          "--autoplay-policy=no-user-gesture-required", "--user-data-dir=" + profile.path(),
          "--virtual-time-budget=15000", "--dump-dom", QStringLiteral("file://") + pagePath });
    if (!chromium.waitForFinished(90000)) {
        chromium.kill();
        chromium.waitForFinished();
        std::printf("browser: chromium took more than 90 s and was killed\n");
        return;
    }
    const QString dom = QString::fromUtf8(chromium.readAllStandardOutput());
    const QRegularExpressionMatch result
        = QRegularExpression(QStringLiteral("<pre id=\"result\">(.*?)</pre>"),
                             QRegularExpression::DotMatchesEverythingOption)
              .match(dom);
    std::printf("browser (%s, exit %d):\n", qPrintable(browser), chromium.exitCode());
    if (!result.hasMatch()) {
        std::printf("  no result in the page's DOM (%lld bytes printed)\n", qint64(dom.size()));
        return;
    }
    const QString notes = result.captured(1).trimmed();
    if (notes.isEmpty())
        std::printf("  the videos reported nothing (no data loaded, no error)\n");
    for (const QString &line : notes.split(QLatin1Char('\n')))
        if (!line.isEmpty())
            std::printf("  %s\n", qPrintable(line));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PrivateEnvironment env;
    TApplication app(argc, argv);
    TfrmMain form;
    form.show();
    BoxWatcher boxes; // the job's end box would wait for a click
    QTemporaryDir dir;
    const int runs = qEnvironmentVariableIntValue("BENCH_RUNS") > 0
        ? qEnvironmentVariableIntValue("BENCH_RUNS")
        : 3;

    // A busy picture and a tone, large enough that the encoder works hard.
    const QString clip = dir.filePath("clip.mp4");
    SpawnOptions spawn;
    spawn.showErrors = true;
    if (RunToEnd({ STOP_ENCODER,
                   "-nostdin",
                   "-v",
                   "error",
                   "-y",
                   "-f",
                   "lavfi",
                   "-i",
                   "testsrc2=size=1280x720:rate=25",
                   "-f",
                   "lavfi",
                   "-i",
                   "sine=frequency=440:sample_rate=44100",
                   "-t",
                   "60",
                   "-c:v",
                   "libx264",
                   "-preset",
                   "ultrafast",
                   "-pix_fmt",
                   "yuv420p",
                   "-c:a",
                   "aac",
                   "-f",
                   "mp4",
                   "file:" + QFile::encodeName(clip).toStdString() },
                 std::chrono::seconds(600), spawn)
        != 0) {
        std::fprintf(stderr, "the encoder made no clip\n");
        return 1;
    }
    std::printf("clip: 60 s, testsrc2 1280x720 25 fps + 440 Hz tone; box %dx%d; stop once %.0f s "
                "are converted; %d runs each\n",
                TConversionSettings().Width, TConversionSettings().Height, kStopAtSeconds, runs);

    const QString browserFolder = dir.filePath("browser");
    QDir().mkpath(browserFolder);
    QStringList browserVideos;

    struct Row
    {
        const char *name;
        std::vector<StopRun> stops;
        std::vector<KillRun> kills;
    };
    std::vector<Row> rows;
    for (const FormatCase &c : kFormats) {
        form.Links.ConversionSettings = [format = c.format] {
            TConversionSettings settings;
            settings.Format = format;
            return settings;
        };
        Row row { c.name, {}, {} };
        const QString extension = FormatExtension(c.format);
        const QString name = QStringLiteral("out%1").arg(extension);
        // A run cut short before its stop point is made again, a few times at most.
        for (int i = 0, attempt = 0; i < runs && attempt < runs + kRetries; ++attempt) {
            const QString folder
                = dir.filePath(QStringLiteral("stop-%1-%2").arg(c.name).arg(attempt));
            const StopRun s = RunStop(form, boxes, clip, folder, name);
            if (!s.interrupted.isEmpty()) {
                std::fprintf(stderr, "%s stop, attempt %d: %s\n", c.name, attempt + 1,
                             qPrintable(s.interrupted));
                continue;
            }
            ++i;
            std::printf("%s stop %d: %.2f s converted at the click, report after %.3f s, box "
                        "\"%s\", file %.3f s, frames %s, reads to end %s%s%s\n",
                        c.name, i, s.convertedAtClick, s.seconds, qPrintable(OneLine(s.box)),
                        s.probe.seconds,
                        qPrintable(s.probe.frames.isEmpty() ? "-" : s.probe.frames),
                        s.probe.readsToEnd ? "yes" : "no",
                        s.probe.errors.isEmpty()
                            ? ""
                            : qPrintable(QStringLiteral(" (") + OneLine(s.probe.errors.left(300))
                                         + QLatin1Char(')')),
                        s.leftovers.isEmpty() ? ""
                                              : qPrintable(QStringLiteral(", left beside it: ")
                                                           + s.leftovers.join(QLatin1Char(' '))));
            std::fflush(stdout);
            // WebM and AV1 share their extension: each format keeps its own copy.
            const QString copy
                = QStringLiteral("kept-%1%2").arg(FormatStoreText(c.format).toLower(), extension);
            if (s.kept && c.format != TOutputFormat::FLV && !browserVideos.contains(copy)
                && QFile::copy(folder + QLatin1Char('/') + name,
                               browserFolder + QLatin1Char('/') + copy))
                browserVideos << copy;
            row.stops.push_back(s);
        }
        for (int i = 0, attempt = 0; i < runs && attempt < runs + kRetries; ++attempt) {
            const KillRun k = RunKill(
                form, boxes, clip,
                dir.filePath(QStringLiteral("kill-%1-%2").arg(c.name).arg(attempt)), name);
            if (!k.interrupted.isEmpty()) {
                std::fprintf(stderr, "%s SIGKILL, attempt %d: %s\n", c.name, attempt + 1,
                             qPrintable(k.interrupted));
                continue;
            }
            ++i;
            std::printf("%s SIGKILL %d: %.2f s converted at the kill, report after %.3f s, box "
                        "\"%s\", earlier output intact %s%s\n",
                        c.name, i, k.convertedAtKill, k.seconds, qPrintable(OneLine(k.box)),
                        k.earlierIntact ? "yes" : "no",
                        k.leftovers.isEmpty() ? ""
                                              : qPrintable(QStringLiteral(", left beside it: ")
                                                           + k.leftovers.join(QLatin1Char(' '))));
            std::fflush(stdout);
            row.kills.push_back(k);
        }
        if (int(row.stops.size()) < runs || int(row.kills.size()) < runs) {
            ++g_failedJobs;
            std::fprintf(stderr,
                         "%s: only %zu stop and %zu SIGKILL runs of %d got to their point\n",
                         c.name, row.stops.size(), row.kills.size(), runs);
        }
        rows.push_back(std::move(row));
    }

    std::printf("\n%-6s | %-26s | %-6s | %-24s | %s\n", "format", "stop click -> report", "kept",
                "partial length (box/file)", "reads to end");
    for (const Row &row : rows) {
        std::vector<double> times, lengths;
        int kept = 0, reads = 0;
        QString boxLength;
        for (const StopRun &s : row.stops) {
            if (s.seconds >= 0)
                times.push_back(s.seconds);
            if (s.kept) {
                ++kept;
                lengths.push_back(s.probe.seconds);
                if (boxLength.isEmpty())
                    boxLength = s.boxLength;
            }
            reads += s.kept && s.probe.readsToEnd ? 1 : 0;
        }
        const QString time = times.empty()
            ? QStringLiteral("-")
            : QStringLiteral("%1 s (%2-%3)")
                  .arg(Median(times), 0, 'f', 3)
                  .arg(*std::min_element(times.begin(), times.end()), 0, 'f', 3)
                  .arg(*std::max_element(times.begin(), times.end()), 0, 'f', 3);
        const QString length = lengths.empty()
            ? QStringLiteral("-")
            : QStringLiteral("%1 / %2 s").arg(boxLength).arg(Median(lengths), 0, 'f', 2);
        std::printf("%-6s | %-26s | %-6s | %-24s | %s\n", row.name, qPrintable(time),
                    qPrintable(Agreement(kept, int(row.stops.size()))), qPrintable(length),
                    kept ? qPrintable(Agreement(reads, kept)) : "-");
    }
    std::printf("\n%-14s | %-26s | %-21s | %s\n", "SIGKILL", "kill -> report",
                "earlier output intact", "box (first run)");
    for (const Row &row : rows) {
        std::vector<double> times;
        int intact = 0;
        for (const KillRun &k : row.kills) {
            if (k.seconds >= 0)
                times.push_back(k.seconds);
            intact += k.earlierIntact ? 1 : 0;
        }
        const QString time = times.empty()
            ? QStringLiteral("-")
            : QStringLiteral("%1 s (%2-%3)")
                  .arg(Median(times), 0, 'f', 3)
                  .arg(*std::min_element(times.begin(), times.end()), 0, 'f', 3)
                  .arg(*std::max_element(times.begin(), times.end()), 0, 'f', 3);
        std::printf("%-14s | %-26s | %-21s | %s\n",
                    qPrintable(QStringLiteral("%1 SIGKILL").arg(row.name)), qPrintable(time),
                    qPrintable(Agreement(intact, int(row.kills.size()))),
                    row.kills.empty() ? "-" : qPrintable(OneLine(row.kills.front().box)));
    }
    std::printf("\n");
    BrowserCheck(browserFolder, browserVideos);
    return g_failedJobs == 0 ? 0 : 1;
}
