// Prints, for each shape of input people have, what the default settings (MP4, 900 x 500,
// 30 images/s, 800 kbit/s) make of it with the arguments of before (the size and rate of the
// settings as they are) and of now (the plan for what the prober read): the picture as a player
// shows it, the rate, the fields left, the colour tags, the sound channels. Then the quality per
// byte of both on a portrait video: SSIM against the source, both outputs scaled back to it.
//   bench_picture [seconds per clip, default 2]

#include "Clip.h"
#include "UConversionSettings.h"
#include "UEncoderArgs.h"
#include "UInputProperties.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

namespace {

std::optional<TInputProperties> Probe(const QString &path)
{
    const ProgramOutput answer = RunForOutput(ProbeInputArgs(ClipProber(), path));
    return answer.status == 0 ? ParseProbedInput(answer.printed) : std::nullopt;
}

// What the encoder's filter, given two inputs or one, prints after the named text, or -1.
double Measured(const QStringList &args, const QString &pattern)
{
    const ProgramOutput run = RunForOutput(args, std::chrono::minutes(5));
    const QRegularExpressionMatch m
        = QRegularExpression(pattern).match(QString::fromUtf8(run.printed));
    return run.status == 0 && m.hasMatch() ? m.captured(1).toDouble() : -1;
}

// As a browser gives it (videoWidth x videoHeight): the pixel shape widens the picture, or
// heightens it, never narrows it.
QString Shown(const TInputProperties &p)
{
    const double shape = p.pixelShape.Value();
    double w = shape >= 1 ? p.width * shape : p.width, h = shape >= 1 ? p.height : p.height / shape;
    if (p.rotation == 90 || p.rotation == 270)
        std::swap(w, h);
    return QStringLiteral("%1 × %2").arg(qRound(w)).arg(qRound(h));
}

QString Facts(const QString &path)
{
    const std::optional<TInputProperties> p = Probe(path);
    if (!p)
        return QStringLiteral("unreadable | | | | ");
    const double fields = FieldsShare(path);
    return QStringLiteral("%1 | %2 | %3 | %4 | %5")
        .arg(Shown(*p))
        .arg(p->frameRate.Value(), 0, 'f', 2)
        .arg(fields < 0 ? QStringLiteral("?") : QStringLiteral("%1 %").arg(qRound(fields * 100)))
        .arg(p->colorTransfer.isEmpty() ? QStringLiteral("-") : p->colorTransfer)
        .arg(p->soundChannels);
}

struct Input
{
    const char *name, *file;
    ClipOptions clip;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString seconds = argc > 1 ? QString::fromLatin1(argv[1]) : QStringLiteral("2");
    QTemporaryDir dir;
    const auto clip = [&](QSize size, auto &&change) {
        ClipOptions o;
        o.seconds = seconds;
        o.size = size;
        o.soundChannels = 2;
        change(o);
        return o;
    };
    const auto plain = [](ClipOptions &) {};
    const Input inputs[] = {
        { "rotated phone", "phone.mp4",
          clip(QSize(1920, 1080), [](ClipOptions &o) { o.rotation = 90; }) },
        { "portrait", "portrait.mp4", clip(QSize(1080, 1920), plain) },
        { "4:3 small", "small.mp4", clip(QSize(320, 240), plain) },
        { "DVD 16:9 interlaced", "dvd.mpg",
          clip(QSize(720, 576),
               [](ClipOptions &o) {
                   o.videoCodec = "mpeg2video", o.soundCodec = "ac3", o.soundRate = 48000,
                   o.soundChannels = 6, o.pixelShape = "64/45",
                   o.interlacing = ClipInterlacing::StatedTopFirst;
               }) },
        { "HDR HLG", "hlg.mp4",
          clip(QSize(1920, 1080), [](ClipOptions &o) { o.hdr = ClipHdr::Hlg; }) },
        { "HDR PQ", "pq.mkv",
          clip(QSize(1920, 1080), [](ClipOptions &o) { o.hdr = ClipHdr::Pq; }) },
        { "60 images/s", "sixty.mp4",
          clip(QSize(1280, 720), [](ClipOptions &o) { o.frameRate = 60; }) },
        { "25 images/s", "europe.mp4", clip(QSize(1280, 720), plain) },
        { "5.1 sound", "surround.mp4",
          clip(QSize(1280, 720), [](ClipOptions &o) { o.soundChannels = 6; }) },
    };
    TConversionSettings settings;
    settings.Format = TOutputFormat::MP4;
    std::printf("| input | | shown | images/s | fields left | transfer | channels |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const Input &input : inputs) {
        const QString path = dir.filePath(QString::fromLatin1(input.file));
        if (!MakeClip(path, input.clip)) {
            std::printf("| %s | clip not made |\n", input.name);
            continue;
        }
        const std::optional<TInputProperties> props = Probe(path);
        std::printf("| %s | input | %s |\n", input.name, qPrintable(Facts(path)));
        const QString before = dir.filePath(QStringLiteral("before.mp4"));
        const QString after = dir.filePath(QStringLiteral("after.mp4"));
        RunForOutput(BuildEncoderArgs(ClipEncoder(), path, before, settings),
                     std::chrono::minutes(5));
        std::printf("| | before | %s |\n", qPrintable(Facts(before)));
        if (props)
            RunForOutput(BuildEncoderArgs(ClipEncoder(), path, after, settings, *props),
                         std::chrono::minutes(5));
        std::printf("| | after | %s |\n", qPrintable(Facts(after)));
        std::fflush(stdout);
        QFile::remove(before);
        QFile::remove(after);
    }

    // Quality per byte on a moving portrait picture, 5 s at 30 images/s.
    ClipOptions portrait;
    portrait.seconds = QStringLiteral("5");
    portrait.size = QSize(1080, 1920);
    portrait.frameRate = 30;
    const QString source = dir.filePath(QStringLiteral("source.mkv"));
    portrait.videoCodec = QStringLiteral("ffv1");
    if (!MakeClip(source, portrait))
        return 1;
    const std::optional<TInputProperties> props = Probe(source);
    std::printf("\nportrait 1080 x 1920, 5 s, MP4 at 800 kbit/s, SSIM against the source (both "
                "outputs scaled back to 1080 x 1920):\n");
    for (const bool planned : { false, true }) {
        const QString out = dir.filePath(planned ? "after.mp4" : "before.mp4");
        planned &&props ? RunForOutput(
            BuildEncoderArgs(ClipEncoder(), source, out, settings, *props), std::chrono::minutes(5))
                        : RunForOutput(BuildEncoderArgs(ClipEncoder(), source, out, settings),
                                       std::chrono::minutes(5));
        const double ssim = Measured(
            { ClipEncoder(), "-nostdin", "-hide_banner", "-i", "file:" + out, "-i",
              "file:" + source, "-lavfi",
              "[0:v]scale=1080:1920:flags=bicubic,setsar=1[a];[1:v]setsar=1[b];[a][b]ssim", "-f",
              "null", "-" },
            QStringLiteral("SSIM .*All:([0-9.]+)"));
        const std::optional<TInputProperties> o = Probe(out);
        std::printf("  %s: %s coded %d x %d, %lld bytes, SSIM %.4f\n",
                    planned ? "after " : "before", o ? qPrintable(Shown(*o)) : "?",
                    o ? o->width : 0, o ? o->height : 0,
                    static_cast<long long>(QFileInfo(out).size()), ssim);
    }
    return 0;
}
