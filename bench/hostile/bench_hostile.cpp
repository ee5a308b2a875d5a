// Inputs as people have them, damaged ones included (tests/support/HostileInputs), each through
// the real job with the real encoder and prober into MP4: the end, the output's streams and
// length, the encoder's peak memory and the job's time. Prints figures; asserts nothing.
#include "ChildProcess.h"
#include "Clip.h"
#include "HostileInputs.h"
#include "RealJob.h"
#include "UInputProperties.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <optional>

#include <sys/resource.h>

namespace {

using namespace std::chrono_literals;

// The largest resident memory of any child reaped so far, in MB (the kernel keeps the peak).
double PeakChildMb()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss / 1024.0;
}

QString Streams(const QString &path)
{
    const ProgramOutput read = RunForOutput(ProbeInputArgs(ClipProber(), path));
    const std::optional<TInputProperties> out
        = read.status == 0 ? ParseProbedInput(read.printed) : std::nullopt;
    if (!out)
        return QStringLiteral("no file");
    return QStringLiteral("%1x%2, %3 sound track(s) of %4 channel(s), %5 s")
        .arg(out->width)
        .arg(out->height)
        .arg(out->soundTracks)
        .arg(out->soundChannels)
        .arg(out->duration, 0, 'f', 2);
}

// One input through the job, in a process of its own so that the kernel's peak of its children
// is this job's encoder's and prober's.
int RunOne(const THostileInput &input)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromUtf8(input.fileName));
    if (!input.make(path)) {
        std::printf("%s: the input could not be made\n", input.name);
        return 1;
    }
    const double makers = PeakChildMb(); // the encoder that made the input
    const TJobSpec spec = RealToolsSpec(path, dir.filePath(QStringLiteral("sortie.mp4")),
                                        TOutputFormat::MP4, dir.path());
    const auto start = std::chrono::steady_clock::now();
    const std::optional<TJobReport> report = RunJobToItsEnd(spec, 300s);
    const double seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const QString end = !report     ? QStringLiteral("no end within 300 s")
        : !report->error.isEmpty()  ? report->error
        : !report->damage.isEmpty() ? report->damage
                                    : QStringLiteral("Terminé.");
    const double peak = PeakChildMb();
    std::printf("%s: \"%s\"%s%s; %s; %.2f s; peak of its children %s\n", input.name,
                qPrintable(QString(end).replace(QLatin1Char('\n'), QStringLiteral(" / "))),
                report && !report->note.isEmpty() ? " " : "",
                report ? qPrintable(report->note) : "",
                qPrintable(QFileInfo::exists(spec.output) ? Streams(spec.output)
                                                          : QStringLiteral("no file")),
                seconds,
                peak > makers ? qPrintable(QStringLiteral("%1 MB").arg(peak, 0, 'f', 0))
                              : "under the input's maker's");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1) {
        for (const THostileInput &input : HostileInputs())
            if (qstrcmp(input.name, argv[1]) == 0)
                return RunOne(input);
        return 2;
    }
    for (const THostileInput &input : HostileInputs()) {
        QProcess one;
        one.setProcessChannelMode(QProcess::ForwardedChannels);
        one.start(QCoreApplication::applicationFilePath(), { QString::fromLatin1(input.name) });
        one.waitForFinished(400000);
    }
    return 0;
}
