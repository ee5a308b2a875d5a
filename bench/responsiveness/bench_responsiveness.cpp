// How the job keeps up with its encoder and how alive the window stays while it runs. Prints
// figures; asserts nothing. Runs with Qt's offscreen platform. The job runs beside the window:
// its time is from the convert click to the window's report of its end (JobReported).
//   1. a scratched DVD file (MPEG-2 program stream with damaged bytes): encoder time through
//      the job / alone (the job's own command line, run by hand), side by side;
//   2. a normal 20 s clip: the same ratio;
//   3. a chatty stand-in encoder: lines per second through the job, and how long an event
//      posted to the window waits to be handled while the encoder floods it;
//   4. a quiet stand-in encoder: how long an event posted to the window waits to be handled.
#include "BoxWatcher.h"
#include "Clip.h"
#include "MainUi.h"
#include "StandIns.h"
#include "UApplication.h"
#include "UConversionSettings.h"
#include "UEncodePlan.h"
#include "UInputProperties.h"
#include "UMain.h"
#include "WindowTest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Jobs that did not start or did not report: the figures around them mean nothing.
int g_failedJobs = 0;

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

double Median(const std::vector<double> &v)
{
    return Percentile(v, 0.5);
}

// Seconds from the convert click to the window's report of the job's end; below 0 when no job
// started or none reported within ten minutes.
double ConvertThroughWindow(TfrmMain &form, const QString &input, const QString &output)
{
    const TMainUi ui = MainUi(form);
    ui.edtInput->clear(); // the button is enabled again only by an edit
    ui.edtInput->setText(input);
    ui.edtOutput->setText(output);
    QElapsedTimer t;
    double seconds = -1;
    const QMetaObject::Connection reported = QObject::connect(
        &form, &TfrmMain::JobReported, [&] { seconds = t.nsecsElapsed() / 1e9; });
    t.start();
    const bool ended = ClickConvertAndWait(form, 600000);
    QObject::disconnect(reported);
    if (!ended) {
        ++g_failedJobs;
        std::fprintf(stderr, "the job on %s did not start or did not end within ten minutes\n",
                     qPrintable(input));
        return -1;
    }
    return seconds;
}

double RunAlone(const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(args[0], args.mid(1));
    if (!p.waitForFinished(600000))
        std::fprintf(stderr, "the encoder took more than ten minutes: stopped\n");
    return t.nsecsElapsed() / 1e9;
}

// Damages count runs of a few bytes past the stream's first headers, always the same ones.
bool Scratch(const QString &path, int runs)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite) || file.size() < 200000)
        return false;
    QRandomGenerator random(20261216);
    for (int i = 0; i < runs; ++i) {
        file.seek(100000 + qint64(random.bounded(quint32(file.size() - 100100))));
        QByteArray junk(int(random.bounded(20, 80)), Qt::Uninitialized);
        for (char &c : junk)
            c = char(random.bounded(256));
        file.write(junk);
    }
    return true;
}

int CountLines(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(600000);
    const QByteArray out = p.readAll();
    return int(out.count('\n') + out.count('\r'));
}

// The job's own command line for input into output: the input read by the prober the job uses,
// then the plan's (only) step, with the window's settings.
QStringList JobArgs(TfrmMain &form, const QString &input, const QString &output)
{
    const ProgramOutput read = RunForOutput(ProbeInputArgs(form.Tools.ProbeExe, input));
    const std::optional<TInputProperties> properties
        = read.status == 0 ? ParseProbedInput(read.printed) : std::nullopt;
    TEncodeSpec spec;
    spec.convertExe = form.Tools.ConvertExe;
    spec.probeExe = form.Tools.ProbeExe;
    spec.input = input;
    spec.output = output;
    spec.settings = form.Links.ConversionSettings();
    const TEncodePlan plan = PlanEncode(spec, properties);
    return plan.steps.value(0).args;
}

void CompareSideBySide(TfrmMain &form, const QString &label, const QString &input,
                       const QString &folder, int pairs)
{
    std::vector<double> ratios, job, alone;
    for (int i = 0; i < pairs; ++i) {
        const QString viaJob = folder + QStringLiteral("/job%1.flv").arg(i);
        const QString direct = folder + QStringLiteral("/alone%1.flv").arg(i);
        // The encoder alone never writes over a file: each run starts from none.
        QFile::remove(viaJob);
        QFile::remove(direct);
        job.push_back(ConvertThroughWindow(form, input, viaJob));
        const QStringList args = JobArgs(form, input, direct);
        if (args.isEmpty()) {
            std::fprintf(stderr, "the plan for %s has no step\n", qPrintable(input));
            return;
        }
        alone.push_back(RunAlone(args));
        ratios.push_back(job.back() / alone.back());
    }
    std::printf("%s, %d pairs: job median %.2f s, alone median %.2f s, job / alone median %.3f "
                "(min %.3f, max %.3f), status \"%s\"\n",
                qPrintable(label), pairs, Median(job), Median(alone), Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()),
                qPrintable(MainUi(form).lbStatus->text()));
}

// Receives events stamped by another thread and keeps how long each waited.
class LatencyProbe : public QObject
{
public:
    struct Stamped : QEvent
    {
        explicit Stamped(std::chrono::steady_clock::time_point at)
            : QEvent(QEvent::User)
            , posted(at)
        { }
        std::chrono::steady_clock::time_point posted;
    };
    std::vector<double> waitsMs;

protected:
    void customEvent(QEvent *event) override
    {
        const auto waited
            = std::chrono::steady_clock::now() - static_cast<Stamped *>(event)->posted;
        waitsMs.push_back(std::chrono::duration<double, std::milli>(waited).count());
    }
};

// While it lives, another thread posts a stamped event to the probe every 10 ms.
class Poster
{
public:
    explicit Poster(LatencyProbe &probe)
        : m_thread([this, &probe] {
            while (m_posting) {
                QCoreApplication::postEvent(
                    &probe, new LatencyProbe::Stamped(std::chrono::steady_clock::now()));
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        })
    { }
    ~Poster()
    {
        m_posting = false;
        m_thread.join();
        QCoreApplication::processEvents(); // the last events are taken too
    }

private:
    std::atomic<bool> m_posting { true };
    std::thread m_thread;
};

void PrintWaits(const char *label, const LatencyProbe &probe)
{
    std::printf("%s: %zu events, wait to be handled median %.1f ms, p99 %.1f ms, max %.1f ms\n",
                label, probe.waitsMs.size(), Median(probe.waitsMs), Percentile(probe.waitsMs, 0.99),
                Percentile(probe.waitsMs, 1.0));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PrivateEnvironment env;
    TApplication app(argc, argv);
    TfrmMain form;
    form.show();
    BoxWatcher boxes; // a box would wait for a click
    QTemporaryDir dir;
    const int pairs = qEnvironmentVariableIntValue("BENCH_PAIRS") > 0
        ? qEnvironmentVariableIntValue("BENCH_PAIRS")
        : 5;

    // 1. The scratched DVD file.
    const QString dvd = dir.filePath("scratched.vob");
    ClipOptions dvdOptions;
    dvdOptions.seconds = QStringLiteral("30");
    dvdOptions.size = QSize(720, 576);
    dvdOptions.format = QStringLiteral("vob");
    if (!MakeClip(dvd, dvdOptions) || !Scratch(dvd, 1500)) {
        std::fprintf(stderr, "the encoder made no DVD clip\n");
        return 1;
    }
    // The encoder must exist as a tool file for the direct runs: one job writes it.
    ConvertThroughWindow(form, dvd, dir.filePath("warmup.flv"));
    const int warnings
        = CountLines(form.Tools.ConvertExe, JobArgs(form, dvd, dir.filePath("count.flv")).mid(1));
    std::printf("scratched DVD file: %lld bytes, the encoder prints %d lines (warnings and "
                "progress)\n",
                QFileInfo(dvd).size(), warnings);
    CompareSideBySide(form, QStringLiteral("scratched DVD file"), dvd, dir.path(), pairs);

    // 2. A normal 20 s clip.
    const QString clip = dir.filePath("clip.mp4");
    ClipOptions clipOptions;
    clipOptions.seconds = QStringLiteral("20");
    clipOptions.size = QSize(640, 360);
    if (!MakeClip(clip, clipOptions)) {
        std::fprintf(stderr, "the encoder made no clip\n");
        return 1;
    }
    CompareSideBySide(form, QStringLiteral("normal 20 s clip"), clip, dir.path(), pairs);

    // 3. A chatty stand-in: progress lines as fast as it can print them.
    const QString realEncoder = dir.filePath("real-encoder");
    QFile::copy(form.Tools.ConvertExe, realEncoder);
    if (const testing::AssertionResult placed = UseStandIns(form.Tools); !placed) {
        std::fprintf(stderr, "%s\n", placed.message());
        return 1;
    }
    const int lines = 400000;
    qputenv("FAKE_ENCODER_LINES",
            "frame=  250 fps= 25 q=2.0 size=    1234kB time=00:00:10.00 "
            "bitrate= 123.4kbits/s speed=1x    \\r");
    qputenv("FAKE_ENCODER_REPEAT", QByteArray::number(lines));
    LatencyProbe flooded;
    double chatty;
    {
        const Poster poster(flooded);
        chatty = ConvertThroughWindow(form, clip, dir.filePath("chatty.flv"));
    }
    QElapsedTimer aloneTimer;
    aloneTimer.start();
    RunAlone({ FAKE_ENCODER, dir.filePath("chatty-alone.flv") });
    const double chattyAlone = aloneTimer.nsecsElapsed() / 1e9;
    std::printf("chatty stand-in, %d lines: %.0f lines/s through the job (%.2f s), alone %.2f s "
                "(x%.1f)\n",
                lines, lines / chatty, chatty, chattyAlone, chatty / chattyAlone);
    PrintWaits("chatty stand-in, window events", flooded);

    // 4. A quiet stand-in: three lines two seconds apart.
    qputenv("FAKE_ENCODER_LINES", "frame=1 size=1kB|frame=2 size=2kB|frame=3 size=3kB");
    qputenv("FAKE_ENCODER_REPEAT", "1");
    qputenv("FAKE_ENCODER_DELAY_MS", "2000");
    LatencyProbe quiet;
    {
        const Poster poster(quiet);
        ConvertThroughWindow(form, clip, dir.filePath("quiet.flv"));
    }
    PrintWaits("quiet stand-in (6 s), window events", quiet);

    for (const QString &text : boxes.Texts())
        std::fprintf(stderr, "box: %s\n", qPrintable(text));
    return boxes.Texts().isEmpty() && g_failedJobs == 0 ? 0 : 1;
}
