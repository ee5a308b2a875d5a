#include "Clip.h"

#include "ChildProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryFile>

#include <string>
#include <vector>

namespace {

std::string Local(const QString &text)
{
    return QFile::encodeName(text).toStdString();
}

// "file:" so that no name is read as another protocol or an option.
std::string FileArgument(const QString &path)
{
    return "file:" + Local(path);
}

// The rate of the pictures the fields are woven from: twice the clip's, as a ratio.
QString DoubledRate(const QString &rate)
{
    const QStringList terms = rate.split(QLatin1Char('/'));
    return QString::number(terms.value(0).toLongLong() * 2)
        + (terms.size() > 1 ? QLatin1Char('/') + terms.value(1) : QString());
}

// The generated picture with its filters, as the encoder's lavfi input.
QString PictureSource(const ClipOptions &options)
{
    const QString rate = options.frameRateRatio.isEmpty() ? QString::number(options.frameRate)
                                                          : options.frameRateRatio;
    const bool woven = options.interlacing != ClipInterlacing::None;
    const QString sourceRate = woven ? DoubledRate(rate) : rate;
    const QString size
        = QStringLiteral("%1x%2").arg(options.size.width()).arg(options.size.height());
    QStringList chain;
    if (options.cornerMark)
        chain << QStringLiteral("color=black:size=%1:rate=%2").arg(size, sourceRate)
              << QStringLiteral("drawbox=x=0:y=0:w=iw/2:h=ih/2:color=white:t=fill");
    else if (options.motion == ClipMotion::Moving)
        chain << QStringLiteral("testsrc2=size=%1:rate=%2").arg(size, sourceRate);
    else if (options.motion == ClipMotion::Still)
        chain << QStringLiteral("smptebars=size=%1:rate=%2").arg(size, sourceRate);
    else
        chain << QStringLiteral("testsrc=size=%1:rate=%2").arg(size, sourceRate);
    if (options.motion == ClipMotion::Noisy)
        chain << QStringLiteral("noise=alls=30:allf=t+u");
    if (woven)
        chain << QStringLiteral("interlace=scan=tff");
    if (!options.pixelShape.isEmpty())
        chain << QStringLiteral("setsar=") + options.pixelShape;
    if (options.hdr != ClipHdr::None) {
        // The matrix the tags state, so that a decoder reads the test picture's colours back.
        chain << QStringLiteral("scale=out_color_matrix=bt2020:out_range=tv")
              << QStringLiteral("format=")
                + (options.pixelFormat.isEmpty() ? QStringLiteral("yuv420p10le")
                                                 : options.pixelFormat);
    } else if (!options.pixelFormat.isEmpty()) {
        chain << QStringLiteral("format=") + options.pixelFormat;
    }
    return chain.join(QLatin1Char(','));
}

// Runs the encoder on argv; true when it ended well within timeout.
bool Encode(std::vector<std::string> args, const QString &output, const QString &format,
            std::chrono::milliseconds timeout)
{
    if (!format.isEmpty())
        args.insert(args.end(), { "-f", format.toStdString() });
    args.push_back(FileArgument(output));
    SpawnOptions spawn;
    spawn.showErrors = true; // why a clip was not made belongs in the test's log
    return RunToEnd(args, timeout, spawn) == 0;
}

} // namespace

QString ClipEncoder()
{
    return QStringLiteral(CLIP_ENCODER);
}

QString ClipProber()
{
    return QStringLiteral(CLIP_PROBER);
}

bool MakeClip(const QString &path, const ClipOptions &options)
{
    std::vector<std::string> args = { CLIP_ENCODER, "-nostdin", "-v", "error", "-y" };
    args.insert(args.end(), { "-f", "lavfi", "-i", PictureSource(options).toStdString() });
    if (options.soundRate > 0) {
        const QString tone
            = QStringLiteral("sine=frequency=440:sample_rate=%1").arg(options.soundRate);
        args.insert(args.end(), { "-f", "lavfi", "-i", tone.toStdString() });
    }
    args.insert(args.end(), { "-t", options.seconds.toStdString() });
    const QString videoCodec = !options.videoCodec.isEmpty() ? options.videoCodec
        : options.hdr != ClipHdr::None                       ? QStringLiteral("libx265")
                                                             : QString();
    if (!videoCodec.isEmpty())
        args.insert(args.end(), { "-c:v", videoCodec.toStdString() });
    if (videoCodec == QLatin1String("libx265")) {
        // Fast, and without the encoder's report on every clip.
        args.insert(args.end(), { "-preset", "ultrafast", "-x265-params", "log-level=error" });
    }
    if (options.interlacing == ClipInterlacing::StatedTopFirst)
        args.insert(args.end(), { "-flags", "+ildct+ilme", "-top", "1" });
    if (options.hdr != ClipHdr::None) {
        const char *transfer = options.hdr == ClipHdr::Hlg ? "arib-std-b67" : "smpte2084";
        args.insert(args.end(),
                    { "-color_primaries", "bt2020", "-color_trc", transfer, "-colorspace",
                      "bt2020nc", "-color_range", "tv" });
    }
    if (options.soundRate > 0) {
        if (!options.soundCodec.isEmpty())
            args.insert(args.end(), { "-c:a", options.soundCodec.toStdString() });
        if (options.soundChannels > 1)
            args.insert(args.end(), { "-ac", std::to_string(options.soundChannels) });
    }
    if (options.rotation % 360 == 0)
        return Encode(args, path, options.format, options.timeout);

    // The encoder drops a rotation asked for while it encodes; a copy of the streams keeps it.
    const QString unturned = path + QStringLiteral(".unturned.") + QFileInfo(path).suffix();
    const bool made = Encode(args, unturned, options.format, options.timeout);
    // FFmpeg 5.1's MP4 writer reads its "rotate" tag counter-clockwise (it writes the display
    // matrix of a picture turned that far the other way), so a clockwise turn is written as its
    // complement; tst_probe_shapes checks the shown picture.
    const int counterClockwise = (360 - ((options.rotation % 360) + 360) % 360) % 360;
    const bool turned = made
        && Encode({ CLIP_ENCODER, "-nostdin", "-v", "error", "-y", "-i", FileArgument(unturned),
                    "-map", "0", "-c", "copy", "-metadata:s:v:0",
                    "rotate=" + std::to_string(counterClockwise) },
                  path, options.format, options.timeout);
    QFile::remove(unturned);
    return turned;
}

ProgramOutput RunForOutput(const QStringList &argv, std::chrono::milliseconds timeout)
{
    ProgramOutput result;
    QTemporaryFile printed;
    if (argv.isEmpty() || !printed.open())
        return result;
    std::vector<std::string> args;
    for (const QString &arg : argv)
        args.push_back(Local(arg));
    SpawnOptions spawn;
    spawn.outputFd = printed.handle();
    spawn.errorFd = printed.handle();
    result.status = RunToEnd(args, timeout, spawn);
    // Read through a descriptor of its own: the child moved the shared one to the end.
    QFile written(printed.fileName());
    if (written.open(QIODevice::ReadOnly))
        result.printed = written.readAll();
    return result;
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

double FieldsShare(const QString &path)
{
    const ProgramOutput run
        = RunForOutput({ ClipEncoder(), QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                         QStringLiteral("-i"), QStringLiteral("file:") + path,
                         QStringLiteral("-vf"), QStringLiteral("idet"), QStringLiteral("-f"),
                         QStringLiteral("null"), QStringLiteral("-") });
    static const QRegularExpression single(
        QStringLiteral("Single frame detection: TFF: *(\\d+) BFF: *(\\d+) Progressive: *(\\d+)"));
    const QRegularExpressionMatch m = single.match(QString::fromUtf8(run.printed));
    if (run.status != 0 || !m.hasMatch())
        return -1;
    const double fields = m.captured(1).toDouble() + m.captured(2).toDouble();
    const double all = fields + m.captured(3).toDouble();
    return all > 0 ? fields / all : -1;
}
