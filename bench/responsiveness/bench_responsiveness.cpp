// How the job keeps up with its encoder and how alive the window stays while it runs. Prints
// figures; asserts nothing. Runs with Qt's offscreen platform.
//   1. a scratched DVD file (MPEG-2 program stream with damaged bytes): encoder time through
//      the job / alone, side by side;
//   2. a normal 20 s clip: the same ratio;
//   3. a chatty stand-in encoder: lines per second through the job;
//   4. a quiet stand-in encoder: how long an event posted to the window waits to be handled.
#include "BoxWatcher.h"
#include "Clip.h"
#include "UApplication.h"
#include "UJobRules.h"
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

double ConvertThroughWindow(TfrmMain &form, const QString &input, const QString &output)
{
    form.edtInput->setText(input);
    form.edtOutput->setText(output);
    QElapsedTimer t;
    t.start();
    form.btnConvertClick();
    return t.nsecsElapsed() / 1e9;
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
        alone.push_back(
            RunAlone(BuildEncoderArgs(form.ConvertExe, input, direct, TConversionSettings())));
        ratios.push_back(job.back() / alone.back());
    }
    std::printf("%s, %d pairs: job median %.2f s, alone median %.2f s, job / alone median %.3f "
                "(min %.3f, max %.3f), status \"%s\"\n",
                qPrintable(label), pairs, Median(job), Median(alone), Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), qPrintable(form.lbStatus->text()));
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
    const int warnings = CountLines(
        form.ConvertExe,
        BuildEncoderArgs(form.ConvertExe, dvd, dir.filePath("count.flv"), TConversionSettings()));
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
    QFile::copy(form.ConvertExe, realEncoder);
    QFile::remove(form.ConvertExe);
    QFile::copy(FAKE_ENCODER, form.ConvertExe);
    const int lines = 400000;
    qputenv("FAKE_ENCODER_LINES",
            "frame=  250 fps= 25 q=2.0 size=    1234kB time=00:00:10.00 "
            "bitrate= 123.4kbits/s speed=1x    \\r");
    qputenv("FAKE_ENCODER_REPEAT", QByteArray::number(lines));
    const double chatty = ConvertThroughWindow(form, clip, dir.filePath("chatty.flv"));
    QElapsedTimer aloneTimer;
    aloneTimer.start();
    RunAlone({ FAKE_ENCODER, dir.filePath("chatty-alone.flv") });
    const double chattyAlone = aloneTimer.nsecsElapsed() / 1e9;
    std::printf("chatty stand-in, %d lines: %.0f lines/s through the job (%.2f s), alone %.2f s "
                "(x%.1f)\n",
                lines, lines / chatty, chatty, chattyAlone, chatty / chattyAlone);

    // 4. A quiet stand-in: three lines two seconds apart; another thread posts an event to the
    //    window's thread every 10 ms.
    qputenv("FAKE_ENCODER_LINES", "frame=1 size=1kB|frame=2 size=2kB|frame=3 size=3kB");
    qputenv("FAKE_ENCODER_REPEAT", "1");
    qputenv("FAKE_ENCODER_DELAY_MS", "2000");
    LatencyProbe probe;
    std::atomic<bool> posting { true };
    std::thread poster([&] {
        while (posting) {
            QCoreApplication::postEvent(
                &probe, new LatencyProbe::Stamped(std::chrono::steady_clock::now()));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    ConvertThroughWindow(form, clip, dir.filePath("quiet.flv"));
    posting = false;
    poster.join();
    QCoreApplication::processEvents();
    std::printf("quiet stand-in (6 s): %zu events, wait to be handled median %.1f ms, p99 %.1f ms, "
                "max %.1f ms\n",
                probe.waitsMs.size(), Median(probe.waitsMs), Percentile(probe.waitsMs, 0.99),
                Percentile(probe.waitsMs, 1.0));

    for (const QString &text : boxes.Texts())
        std::fprintf(stderr, "box: %s\n", qPrintable(text));
    return boxes.Texts().isEmpty() ? 0 : 1;
}
