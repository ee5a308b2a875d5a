// What a 4K job needs: a 3 s 3840x2160 clip through the real job in each format, the box set to
// its size, each in a process of its own so that the kernel's peak of its children is that job's
// encoder's. The figures behind the encoder's memory bound (EncoderMemoryBound). Prints figures;
// asserts nothing.
#include "ChildProcess.h"
#include "Clip.h"
#include "RealJob.h"
#include "UEncodePlan.h"
#include "UFormats.h"
#include "UMemory.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <optional>

#include <sys/resource.h>

namespace {

using namespace std::chrono_literals;

double PeakChildMb()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss / 1024.0;
}

int RunOne(TOutputFormat format, const QString &clip)
{
    QTemporaryDir dir;
    TJobSpec spec = RealToolsSpec(
        clip, dir.filePath(QStringLiteral("sortie") + FormatExtension(format)), format, dir.path());
    spec.settings.Width = 3840;
    spec.settings.Height = 2160;
    spec.settings.BitRate = QStringLiteral("8000");
    const auto start = std::chrono::steady_clock::now();
    const std::optional<TJobReport> report = RunJobToItsEnd(spec, 600s);
    const double seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const qint64 bound = EncoderMemoryBound(format, PhysicalMemoryBytes());
    std::printf("%s 4K: peak %.0f MB, bound here %.1f GB (x%.1f), %.1f s on %d cores, %s\n",
                qPrintable(FormatStoreText(format)), PeakChildMb(), bound / double(1 << 30),
                bound / (PeakChildMb() * 1024 * 1024), seconds, QThread::idealThreadCount(),
                !report                       ? "no end"
                    : report->error.isEmpty() ? "ended well"
                                              : qPrintable(report->error));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 2)
        return RunOne(FormatFromStoreText(QString::fromLatin1(argv[1])).format,
                      QString::fromLocal8Bit(argv[2]));
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("4k.mp4"));
    ClipOptions options;
    options.seconds = QStringLiteral("3");
    options.size = QSize(3840, 2160);
    options.frameRate = 30;
    options.motion = ClipMotion::Moving;
    options.videoCodec = QStringLiteral("libx264");
    if (!MakeClip(clip, options)) {
        std::fprintf(stderr, "the 4K clip could not be made\n");
        return 1;
    }
    for (const TOutputFormat format :
         { TOutputFormat::FLV, TOutputFormat::MP4, TOutputFormat::WEBM, TOutputFormat::AV1 }) {
        QProcess one;
        one.setProcessChannelMode(QProcess::ForwardedChannels);
        one.start(QCoreApplication::applicationFilePath(), { FormatStoreText(format), clip });
        one.waitForFinished(700000);
    }
    return 0;
}
