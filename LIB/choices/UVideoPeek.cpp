#include "UVideoPeek.h"

#include "UPathRules.h"

#include <algorithm>
#include <cmath>

namespace {

QString Seconds(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    return QString::number(seconds, 'f', 3);
}

// The picture stream's -map: the one asked for, else the first picture that is no cover (a
// song's cover is a picture stream too).
QString PictureMap(int videoStream)
{
    return videoStream >= 0 ? QStringLiteral("0:%1").arg(videoStream) : QStringLiteral("0:V:0");
}

// Quiet but for errors, never waiting on the input nobody writes.
QStringList QuietStart(const QString &convertExe)
{
    return { convertExe,
             QStringLiteral("-nostdin"),
             QStringLiteral("-hide_banner"),
             QStringLiteral("-nostats"),
             QStringLiteral("-loglevel"),
             QStringLiteral("error") };
}

qint64 EvenDown(qint64 value)
{
    return value - (value & 1);
}

} // namespace

QSize TurnedPictureSize(const TInputProperties &properties)
{
    if (!properties.hasVideo || properties.width <= 0 || properties.height <= 0)
        return QSize(0, 0);
    const bool turned = properties.rotation == 90 || properties.rotation == 270;
    return turned ? QSize(properties.height, properties.width)
                  : QSize(properties.width, properties.height);
}

QStringList PictureAtArgs(const QString &convertExe, const QString &input, double seconds,
                          int maxWidth, int maxHeight, const QString &pngPath, int videoStream)
{
    const int boxWidth = std::max(1, maxWidth), boxHeight = std::max(1, maxHeight);
    // The picture as shown (its pixel shape applied after the encoder turned it), shrunk to fit
    // the box and never enlarged.
    const QString scale
        = QStringLiteral("min(1,min(%1/(iw*sar),%2/ih))").arg(boxWidth).arg(boxHeight);
    const QString filters
        = QStringLiteral("scale=w='max(1,round(iw*sar*%1))':h='max(1,round(ih*%1))',setsar=1")
              .arg(scale);
    QStringList args = QuietStart(convertExe);
    // Before the input, the seek decodes from the key picture before and keeps the first picture
    // at or after the time: the one a cut there starts on.
    args << QStringLiteral("-ss") << Seconds(seconds) << QStringLiteral("-i")
         << EncoderPathArgument(input);
    args << QStringLiteral("-map") << PictureMap(videoStream) << QStringLiteral("-frames:v")
         << QStringLiteral("1") << QStringLiteral("-an") << QStringLiteral("-sn")
         << QStringLiteral("-dn") << QStringLiteral("-vf") << filters;
    // One file under its own name: "-update" keeps the image writer from reading "%d" in it.
    args << QStringLiteral("-c:v") << QStringLiteral("png") << QStringLiteral("-f")
         << QStringLiteral("image2") << QStringLiteral("-update") << QStringLiteral("1")
         << QStringLiteral("-y") << EncoderPathArgument(pngPath);
    return args;
}

QList<double> BarsProbeTimes(double start, double end, double duration)
{
    const bool known = std::isfinite(duration) && duration > 0;
    if (!std::isfinite(start) || !std::isfinite(end))
        return {};
    start = std::max(0.0, start);
    if (end < 0) {
        if (!known)
            return {};
        end = duration;
    } else if (known) {
        end = std::min(end, duration);
    }
    const double length = end - start;
    if (!(length > 0))
        return {};
    if (length <= 2)
        return { start + length / 2 };
    // The first and last second are often a title or a fade to black.
    const double first = start + 1, last = end - 1;
    const int count = int(std::clamp(std::floor(last - first) + 1, 1.0, double(kBarsProbes)));
    if (count == 1)
        return { (first + last) / 2 };
    QList<double> times;
    for (int i = 0; i < count; ++i)
        times << first + (last - first) * i / (count - 1);
    return times;
}

QStringList BarsProbeArgs(const QString &convertExe, const QString &input, double seconds,
                          const QString &printPath, int videoStream)
{
    // A limit of 24 in 255 of the pixel's depth: black in video's range (16) and its noise, in
    // 8 bits as in 10.
    const QString filters
        = QStringLiteral("cropdetect=limit=0.094:round=2:reset=0,metadata=mode=print:file=")
        + FilterPathArgument(EncoderPathArgument(printPath));
    QStringList args = QuietStart(convertExe);
    args << QStringLiteral("-ss") << Seconds(seconds) << QStringLiteral("-i")
         << EncoderPathArgument(input);
    args << QStringLiteral("-map") << PictureMap(videoStream) << QStringLiteral("-frames:v")
         << QString::number(kBarsProbePictures) << QStringLiteral("-an") << QStringLiteral("-sn")
         << QStringLiteral("-dn") << QStringLiteral("-vf") << filters << QStringLiteral("-f")
         << QStringLiteral("null") << QStringLiteral("-");
    return args;
}

std::optional<TCrop> ParseCropPrint(const QByteArray &printed)
{
    // The sides a picture can have at most, as the prober's reading allows.
    constexpr int kMostSide = 32768;
    std::optional<TCrop> last;
    TCrop block;
    int seen = 0; // the keys of the block read so far, one bit each
    bool inBlock = false;
    const auto close = [&] {
        if (inBlock && seen == 0xf)
            last = block.IsValid() ? std::optional<TCrop>(block) : std::nullopt;
    };
    for (const QByteArray &line : printed.split('\n')) {
        if (line.startsWith("frame:")) {
            close();
            inBlock = true;
            seen = 0;
            block = TCrop();
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inBlock || equals < 0)
            continue;
        const QByteArray key = line.left(equals);
        bool ok = false;
        const int value = line.mid(equals + 1).trimmed().toInt(&ok);
        if (!ok || value < -kMostSide || value > kMostSide)
            continue;
        const struct
        {
            const char *name;
            int *field;
        } keys[] = { { "lavfi.cropdetect.w", &block.width },
                     { "lavfi.cropdetect.h", &block.height },
                     { "lavfi.cropdetect.x", &block.x },
                     { "lavfi.cropdetect.y", &block.y } };
        for (int i = 0; i < 4; ++i)
            if (key == keys[i].name) {
                *keys[i].field = value;
                seen |= 1 << i;
            }
    }
    close();
    return last;
}

std::optional<TCrop> BarsFound(const QList<TCrop> &probes, int width, int height)
{
    if (probes.isEmpty() || width <= 0 || height <= 0)
        return std::nullopt;
    qint64 left = width, top = height, right = 0, bottom = 0;
    for (const TCrop &probe : probes) {
        if (!probe.IsValid() || qint64(probe.x) + probe.width > width
            || qint64(probe.y) + probe.height > height)
            return std::nullopt;
        left = std::min<qint64>(left, probe.x);
        top = std::min<qint64>(top, probe.y);
        right = std::max<qint64>(right, qint64(probe.x) + probe.width);
        bottom = std::max<qint64>(bottom, qint64(probe.y) + probe.height);
    }
    // Grown, never shrunk, to even places and sides within the picture: 4:2:0 pictures are cut
    // on whole chroma samples.
    left = EvenDown(left);
    top = EvenDown(top);
    right = std::min<qint64>(width, right + (right & 1));
    bottom = std::min<qint64>(height, bottom + (bottom & 1));
    // Thin bars on a side are kept: the edge's dark pixels, or too little to be worth a cut.
    if (width - (right - left) < kThinBarsShare * width) {
        left = 0;
        right = width;
    }
    if (height - (bottom - top) < kThinBarsShare * height) {
        top = 0;
        bottom = height;
    }
    const TCrop crop { int(right - left), int(bottom - top), int(left), int(top) };
    if (crop.width == width && crop.height == height)
        return std::nullopt;
    // So little picture is no letterbox but a dark video.
    if (crop.width * 4 < width || crop.height * 4 < height)
        return std::nullopt;
    return crop;
}

QString BarsText(const std::optional<TCrop> &crop)
{
    if (!crop || !crop->IsValid())
        return QStringLiteral("Aucune bande noire trouvée.");
    return QStringLiteral("Bandes noires : image gardée %1 × %2")
        .arg(crop->width)
        .arg(crop->height);
}
