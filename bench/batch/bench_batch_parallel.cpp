// A batch through the conversion queue with the real encoder and prober, 1, 2, 3 and 4 encodes
// at once: eight 10 s clips (1280x720, 30 images/s, moving) to each format. Prints each wall
// time against one at a time, the cores one encode keeps busy (its children's CPU time over the
// wall time, one at a time: the figure EncodeCores holds), and what EncodesAtOnce chooses for
// this machine. Run it under taskset to see a smaller machine. Asserts nothing.
//   bench_batch_parallel [seconds per clip] [clips]   (10 and 8 by default)

#include "ChildProcess.h"
#include "Clip.h"
#include "RealJob.h"
#include "UConversionQueue.h"
#include "UFormats.h"
#include "UMemory.h"
#include "UParallel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>

namespace {

double ChildrenCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Figures
{
    double wall = 0;
    double cpu = 0;
    int converted = 0;
};

Figures RunBatch(const QStringList &inputs, const QString &folder, TOutputFormat format, int atOnce)
{
    TConversionQueue queue;
    queue.SetMostAtOnce(atOnce);
    QList<TBatchItem> items;
    QList<qint64> sizes;
    const QString extension = FormatExtension(format);
    for (int i = 0; i < inputs.size(); ++i) {
        const QString output
            = QStringLiteral("%1/out%2-%3%4").arg(folder).arg(atOnce).arg(i).arg(extension);
        QFile::remove(output);
        items.append({ inputs[i], output, false });
        sizes << QFileInfo(inputs[i]).size();
    }
    bool ended = false;
    Figures figures;
    QObject::connect(&queue, &TConversionQueue::Finished, [&](const TCourseEnd &end) {
        ended = true;
        figures.converted = end.run.ConvertedCount();
    });
    const double cpuBefore = ChildrenCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    queue.StartBatch(items, sizes, folder, RealToolsSpec(QString(), QString(), format, folder));
    PumpUntil([&] { return ended; }, std::chrono::minutes(30));
    figures.wall = clock.elapsed() / 1000.0;
    figures.cpu = ChildrenCpuSeconds() - cpuBefore;
    queue.Abandon();
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const int clips = argc > 2 ? std::max(1, atoi(argv[2])) : 8;
    if (ClipEncoder().isEmpty() || ClipProber().isEmpty()) {
        std::printf("bench_batch_parallel: no encoder installed\n");
        return 0;
    }
    QTemporaryDir dir;
    QStringList inputs;
    for (int i = 0; i < clips; ++i) {
        ClipOptions options;
        options.seconds = QString::number(seconds);
        options.size = { 1280, 720 };
        options.frameRate = 30;
        options.motion = ClipMotion::Moving;
        const QString path = dir.filePath(QStringLiteral("clip%1.mp4").arg(i + 1));
        if (!MakeClip(path, options)) {
            std::printf("bench_batch_parallel: clip %d could not be made\n", i + 1);
            return 1;
        }
        inputs << path;
    }
    const int cores = UsableCores();
    std::printf("%d clips of %d s, 1280x720, 30 images/s; %d cores, %.1f GiB\n", clips, seconds,
                cores, PhysicalMemoryBytes() / double(qint64(1) << 30));
    for (const TOutputFormat format :
         { TOutputFormat::MP4, TOutputFormat::WEBM, TOutputFormat::FLV, TOutputFormat::AV1 }) {
        const QByteArray label = FormatLabel(format).toUtf8();
        const char *name = label.constData();
        double alone = 0;
        for (int atOnce = 1; atOnce <= 4; ++atOnce) {
            const Figures f = RunBatch(inputs, dir.path(), format, atOnce);
            if (atOnce == 1)
                alone = f.wall;
            std::printf("  %-18s %d at once: %7.2f s, ratio %.2f, %5.1f cores busy, %d/%d "
                        "converted\n",
                        name, atOnce, f.wall, alone > 0 ? f.wall / alone : 0.0,
                        f.wall > 0 ? f.cpu / f.wall : 0.0, f.converted, clips);
            std::fflush(stdout);
        }
        std::printf("  %-18s cores per encode used: %.1f; chosen here: %d at once\n", name,
                    EncodeCores(format),
                    EncodesAtOnce(format, cores, PhysicalMemoryBytes(), clips));
    }
    return 0;
}
