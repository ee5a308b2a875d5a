// A real batch through the main window (offscreen), with the real encoder and prober: four
// clips of different lengths (1280x720, moving) converted to MP4. Prints the batch's time (as
// many encodes at once as the machine serves) against the sum of the same videos converted one
// at a time through the same window, then the time left the window showed at a quarter, half and
// three quarters of the batch against the time it really took, and what the time left would have
// been with every video weighing the same. Asserts nothing.
//   bench_batch [seconds of the longest clip]   (or BENCH_BATCH_SECONDS; 40 by default)

#include "BoxWatcher.h"
#include "ChildProcess.h"
#include "Clip.h"
#include "MainUi.h"
#include "UJobProgress.h"
#include "UMain.h"
#include "UProgress.h"
#include "WindowTest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <optional>
#include <vector>

namespace {

struct Sample
{
    double elapsed; // seconds since the click
    double share; // the batch's, weighed by size
    double equalShare; // the same with every video weighing one
    std::optional<double> timeLeft; // as the window showed it
};

double Convert(TfrmMain &form, std::vector<Sample> *samples)
{
    QElapsedTimer clock;
    QTimer reader;
    reader.setInterval(100);
    QObject::connect(&reader, &QTimer::timeout, [&] {
        if (!samples || !form.Queue.IsActive())
            return;
        const TBatchRun &batch = form.Queue.Batch();
        // Every video under way counts its share, several at once where the batch runs them so.
        double done = batch.ConvertedCount() + batch.FailedCount();
        for (const TConversionJob *job : form.Queue.RunningJobs())
            done += job->Progress().Share().value_or(0.0);
        const double equal = done / batch.Count();
        samples->push_back({ clock.elapsed() / 1000.0, batch.Share(), equal, batch.TimeLeft() });
    });
    clock.start();
    reader.start();
    if (!ClickConvertAndWait(form, 30 * 60 * 1000))
        std::printf("  the job did not report\n");
    return clock.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int longest = argc > 1 ? atoi(argv[1])
        : qEnvironmentVariableIsSet("BENCH_BATCH_SECONDS")
        ? qEnvironmentVariableIntValue("BENCH_BATCH_SECONDS")
        : 40;
    if (ClipEncoder().isEmpty()) {
        std::printf("bench_batch: no encoder installed\n");
        return 0;
    }
    PrivateEnvironment env;
    QTemporaryDir dir;
    // Lengths a phone's videos have: short and long mixed, so that weighing matters.
    const std::vector<double> shares = { 0.15, 1.0, 0.3, 0.6 };
    QStringList inputs;
    for (size_t i = 0; i < shares.size(); ++i) {
        ClipOptions options;
        options.seconds = QString::number(std::max(1, int(longest * shares[i])));
        options.size = { 1280, 720 };
        options.frameRate = 30;
        options.motion = ClipMotion::Moving;
        const QString path = dir.filePath(QStringLiteral("clip%1.mp4").arg(i + 1));
        if (!MakeClip(path, options)) {
            std::printf("bench_batch: clip %zu could not be made\n", i + 1);
            return 1;
        }
        inputs << path;
    }
    const QString outputs = dir.filePath(QStringLiteral("sorties"));
    QDir().mkpath(outputs);
    BoxWatcher boxes;
    TfrmMain form;
    form.sdOutputInitialDir = outputs;
    TConversionSettings settings;
    settings.Format = TOutputFormat::MP4;
    form.Links.ConversionSettings = [&] { return settings; };

    std::printf(
        "four clips of %d s at most, 1280x720, 30 images/s, to MP4 at 800 kbit/s (900x500 box)\n",
        longest);
    double singles = 0;
    for (const QString &input : inputs) {
        form.ChooseInput(input);
        const double seconds = Convert(form, nullptr);
        std::printf("  one video  %-10s %6.2f s\n", qPrintable(QFileInfo(input).fileName()),
                    seconds);
        singles += seconds;
    }
    for (const QString &name : QDir(outputs).entryList(QDir::Files))
        QFile::remove(outputs + '/' + name);
    std::vector<Sample> samples;
    form.ChooseInputs(inputs);
    const double whole = Convert(form, &samples);
    std::printf("  one by one %6.2f s, as a batch %6.2f s (%+.1f %%), %s\n", singles, whole,
                (whole / singles - 1) * 100, qPrintable(MainUi(form).lbStatus->text()));

    std::printf("time left shown against the time really left:\n");
    std::printf("  at      real   by size  error   by count error\n");
    TTimeLeftEstimator equal;
    std::vector<std::optional<double>> equalLeft;
    for (const Sample &s : samples)
        equalLeft.push_back(equal.Update(s.equalShare, s.elapsed));
    for (double at : { 0.25, 0.5, 0.75 }) {
        size_t i = 0;
        while (i + 1 < samples.size() && samples[i].elapsed < at * whole)
            ++i;
        if (samples.empty())
            break;
        const double real = whole - samples[i].elapsed;
        const auto shown = [&](std::optional<double> left) {
            return left ? QStringLiteral("%1 s %2 %")
                              .arg(*left, 6, 'f', 1)
                              .arg((*left / real - 1) * 100, 6, 'f', 0)
                        : QStringLiteral("     none      ");
        };
        std::printf("  %3.0f %%  %6.1f s %s  %s\n", at * 100, real,
                    qPrintable(shown(samples[i].timeLeft)), qPrintable(shown(equalLeft[i])));
    }
    return 0;
}
