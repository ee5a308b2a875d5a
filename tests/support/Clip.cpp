#include "Clip.h"

#include "ChildProcess.h"

#include <QFile>
#include <QTemporaryFile>

#include <string>
#include <vector>

bool MakeClip(const QString &path, const ClipOptions &options)
{
    const QString picture
        = QStringLiteral("testsrc=size=%1x%2:rate=%3")
              .arg(QString::number(options.size.width()), QString::number(options.size.height()),
                   QString::number(options.frameRate));
    std::vector<std::string> args
        = { CLIP_ENCODER, "-nostdin",           "-v", "error", "-y", "-f", "lavfi",
            "-i",         picture.toStdString() };
    if (options.soundRate > 0) {
        const QString tone
            = QStringLiteral("sine=frequency=440:sample_rate=%1").arg(options.soundRate);
        args.insert(args.end(), { "-f", "lavfi", "-i", tone.toStdString() });
    }
    args.insert(args.end(), { "-t", options.seconds.toStdString() });
    if (!options.format.isEmpty())
        args.insert(args.end(), { "-f", options.format.toStdString() });
    // file: so that no name is read as another protocol or an option.
    args.push_back("file:" + QFile::encodeName(path).toStdString());
    SpawnOptions spawn;
    spawn.showErrors = true; // why a clip was not made belongs in the test's log
    return RunToEnd(args, options.timeout, spawn) == 0;
}

QString ProbeStreams(const QString &path, const QString &entries, bool countFrames)
{
    QTemporaryFile report;
    if (!report.open())
        return {};
    SpawnOptions spawn;
    spawn.outputFd = report.handle();
    spawn.showErrors = true;
    std::vector<std::string> argv = { CLIP_PROBER, "-v", "error" };
    if (countFrames)
        argv.push_back("-count_frames");
    for (const char *arg : { "-show_entries" })
        argv.push_back(arg);
    argv.push_back(entries.toStdString());
    for (const char *arg : { "-of", "compact=p=0" })
        argv.push_back(arg);
    argv.push_back("file:" + QFile::encodeName(path).toStdString());
    const int status = RunToEnd(argv, std::chrono::seconds(60), spawn);
    // Read through a descriptor of its own: the child moved the shared one to the end.
    QFile written(report.fileName());
    if (status != 0 || !written.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(written.readAll());
}

QString ProbeReadProblem(const QString &path)
{
    QTemporaryFile report, errors;
    if (!report.open() || !errors.open())
        return QStringLiteral("no temporary file for the prober's output");
    SpawnOptions spawn;
    spawn.outputFd = report.handle();
    spawn.errorFd = errors.handle();
    const std::vector<std::string> argv = { CLIP_PROBER,
                                            "-v",
                                            "error",
                                            "-count_frames",
                                            "-show_entries",
                                            "stream=index,codec_type,nb_read_frames",
                                            "-of",
                                            "compact=p=0",
                                            "file:" + QFile::encodeName(path).toStdString() };
    const int status = RunToEnd(argv, std::chrono::seconds(60), spawn);
    // Read through a descriptor of its own: the child moved the shared one to the end.
    QFile said(errors.fileName());
    const QString errorText
        = said.open(QIODevice::ReadOnly) ? QString::fromUtf8(said.readAll()).trimmed() : QString();
    if (status != 0)
        return QStringLiteral("the prober ended with status %1: %2").arg(status).arg(errorText);
    if (!errorText.isEmpty())
        return QStringLiteral("the prober said: ") + errorText;
    return {};
}
