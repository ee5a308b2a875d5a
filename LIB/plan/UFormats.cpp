#include "UFormats.h"

#include "UText.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <span>

namespace {

// Stand-ins in a row's codec arguments for what the settings and the picture plan give
// (TCodecValues); each is one argument of the row and none is an encoder option.
const char kVideoRate[]
    = "<video rate>"; // "-b:v" and the rate, or the constant quality's arguments
const char kFrameRate[] = "<frame rate>"; // "-r" and the rate, or nothing
const char kSoundChannels[] = "<sound channels>"; // "-ac" and the count, or nothing
const char kSoundRate[] = "<sound rate>";
const char kSoundBitRate[] = "<sound bit rate>"; // "128k": the row's soundKbps or the plan's
const char kSpeed[] = "<speed>"; // the row's speed arguments, or those it has for a maximum size

// The rates FFmpeg's AAC encoder takes (those of MPEG-4 audio).
const qint64 kAacRates[]
    = { 96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350 };
// The only rates Opus codes at.
const qint64 kOpusRates[] = { 48000, 24000, 16000, 12000, 8000 };

// Everything the program knows of one format.
struct TFormatFacts
{
    TOutputFormat format;
    const char *storeText;
    const char *label; // UTF-8
    const char *extension;
    const char *hint; // UTF-8
    // Per stream (video, then sound), the encoders that can serve it.
    QList<QStringList> encoders;
    // The video codec works on 4:2:0 pictures, which need an even width and height.
    bool evenSize;
    // The sound rates the codec takes; none: the chosen rate goes as the settings write it.
    std::span<const qint64> soundRates;
    // The codec arguments in their order, with the stand-ins above.
    QStringList codecArgs;
    const char *container;
    // The sound's rate in kbit/s: what a maximum size keeps for it.
    qint64 soundKbps;
    // Encodes to a maximum size: 2 where the codec counts its rate over the whole input in a
    // first pass, else 1 (the size is then held by another try at a lower rate).
    int sizePasses;
    // The constant quality's arguments for each level (TQualityLevel's order).
    QStringList quality[3];
    // The encoder's speed arguments, and those of an encode to a maximum size (the same when
    // the speed reaches the rate asked).
    QStringList speed;
    QStringList sizeSpeed;
    // The lowest sound rate (kbit/s) a maximum size may take the sound down to, for one channel
    // and for two or more: below it the codec's sound is no longer clear.
    qint64 soundFloorMono;
    qint64 soundFloorStereo;
    // Bits per pixel and picture the codec needs before its picture suffers: a maximum size
    // lowers the sound first while the picture would get less.
    double pictureNeedBpp;
    // Below these bits per pixel, a smaller picture looks better once the player scales it up
    // (the box ladder); 0: no smaller picture pays.
    double ladderBpp;
};

std::span<const TFormatFacts> Formats()
{
    static const TFormatFacts formats[] = {
        // The FLV command line names no codec: the muxer's defaults are Sorenson Spark video and
        // MP3 sound, or Flash ADPCM sound in a build without LAME.
        { TOutputFormat::FLV,
          "FLV",
          "FLV (Flash Video)",
          ".flv",
          "Lu par les anciens lecteurs Flash ; aucun navigateur actuel ne le lit.",
          { { "flv" }, { "libmp3lame", "adpcm_swf" } },
          false,
          {},
          { "-b:a", kSoundBitRate, "-ar", kSoundRate, kVideoRate, kFrameRate, kSoundChannels },
          "flv",
          56,
          // FFmpeg 5.1's FLV encoder aborts in its second pass when the rate is below what its
          // coarsest quantiser gives ("bitrate too low", then a heap abort): one pass.
          1,
          // A fixed quantiser: Sorenson Spark has no other constant quality. 2 is its finest and
          // still short of H.264's "Très haute" (see CONTRIBUTING, "Rate modes").
          { { "-q:v", "4" }, { "-q:v", "3" }, { "-q:v", "2" } },
          {},
          {},
          // MP3 at 56 kbit/s is the format's own rate already.
          56,
          56,
          0.1,
          // Below 0.1 bit per pixel its coarsest quantiser no longer holds the rate at 888x500
          // (1.1 Mbit/s on a detailed picture, 5 on a fast one); 640x360 gained 0.03 to 0.06 SSIM.
          0.1 },
        // faster: the most SSIM per second of waiting (bench_calibrate, five clips at 888x500 on
        // two cores, FFmpeg 5.1): at 800 kbit/s +0.0043 SSIM over veryfast for 8 % more
        // processor time, 2.7 times real time (2.4 for 60 images/s); "fast" added 0.001 for
        // another 12 %, "medium" 0.002 at 2.0 times. yuv420p is the only H.264 picture form
        // that every browser and phone decodes.
        // AAC at 128 kbit/s: clear stereo from FFmpeg's own AAC encoder, small beside the video.
        // A DVD's picture subtitles cannot become MP4 text ones: subtitles are left out (-sn).
        // The index goes before the data (+faststart), so that a page plays the file while it
        // downloads.
        { TOutputFormat::MP4,
          "MP4",
          "MP4 (H.264 + AAC)",
          ".mp4",
          "Lu par tous les navigateurs et tous les téléphones.",
          { { "libx264" }, { "aac" } },
          true,
          kAacRates,
          { "-c:v", "libx264", kSpeed, "-pix_fmt", "yuv420p", kVideoRate, kFrameRate, "-c:a", "aac",
            "-b:a", kSoundBitRate, kSoundChannels, "-ar", kSoundRate, "-sn", "-movflags",
            "+faststart" },
          "mp4",
          128,
          // Two passes come within 1 % of the rate asked, where one pass of veryfast can miss
          // by several per cent on a noisy picture.
          2,
          { { "-crf", "23" }, { "-crf", "20" }, { "-crf", "17" } },
          { "-preset", "faster" },
          { "-preset", "faster" },
          // AAC at 64 kbit/s in stereo loses the top band (-7.7 dB above 8 kHz on music; 96
          // keeps it to -3.3, as 128 does).
          64,
          96,
          0.05,
          // 640x360 looked better than 888x500 below 0.04 bit per pixel: +0.08 SSIM on fast
          // motion at 0.02, +0.01 to +0.02 on detail and portrait at 0.03; a still talk lost 0.003.
          0.04 },
        // The real-time deadline at speed 6: +0.0055 SSIM over speed 8 at 800 kbit/s for 20 %
        // more processor time, 2.45 times real time on two cores (2.2 at 60 images/s), and at
        // constant quality better and smaller (bench_calibrate, libvpx 1.12); speed 5 cost 35 %
        // more, the "good" deadline fell under real time.
        // Opus at 96 kbit/s: transparent stereo for most listeners, as web video uses it.
        { TOutputFormat::WEBM,
          "WEBM",
          "WebM (VP9 + Opus)",
          ".webm",
          "Lu par Chrome, Firefox, Edge et les versions récentes de Safari.",
          { { "libvpx-vp9" }, { "libopus" } },
          true,
          kOpusRates,
          { "-c:v", "libvpx-vp9", kSpeed, "-row-mt", "1", "-pix_fmt", "yuv420p", kVideoRate,
            kFrameRate, "-c:a", "libopus", "-b:a", kSoundBitRate, kSoundChannels, "-ar", kSoundRate,
            "-sn" },
          "webm",
          96,
          // libvpx takes two passes only at the "good" deadline: 0.6 times real time here at
          // 888x500 (14 s of second pass for a 10 s clip), against 5 times for the realtime one.
          // One realtime pass, and another try when it comes out over.
          1,
          // "-b:v 0" with "-crf": libvpx's constant quality, no rate aimed at.
          { { "-crf", "35", "-b:v", "0" },
            { "-crf", "28", "-b:v", "0" },
            { "-crf", "19", "-b:v", "0" } },
          { "-deadline", "realtime", "-cpu-used", "6" },
          { "-deadline", "realtime", "-cpu-used", "6" },
          32,
          48,
          0.04,
          // A smaller picture did not pay: at 0.02 bit per pixel fast motion gained 0.012 SSIM,
          // detail and portrait lost 0.006.
          0 },
        // SVT-AV1 preset 10: within 0.0003 SSIM of preset 9 for 20 % less processor time
        // (bench_calibrate, SVT-AV1 1.4.1, five clips at 888x500), 1.6 times real time on two
        // cores, and the slowest preset above real time at 60 images/s (1.26; preset 9 0.89).
        // "-b:v" alone puts SVT-AV1 in VBR at that rate (740 to 805 kbit/s came out). It lets
        // short clips overshoot (a 4 s moving clip at 800 kbit/s gave 1000); overshoot-pct=0
        // holds it closer (4 s: 850, 10 s: 830 instead of 870), which a maximum size needs.
        // Only a fixed number: nothing of the input's reaches these parameters.
        { TOutputFormat::AV1,
          "AV1",
          "WebM (AV1 + Opus)",
          ".webm",
          "Lu par Chrome, Firefox et Edge ; par Safari seulement sur les appareils Apple qui "
          "décodent l'AV1 (iPhone 15 Pro, Mac M3 et plus récents).",
          { { "libsvtav1" }, { "libopus" } },
          true,
          kOpusRates,
          { "-c:v", "libsvtav1", kSpeed, "-svtav1-params", "overshoot-pct=0", "-pix_fmt", "yuv420p",
            kVideoRate, kFrameRate, "-c:a", "libopus", "-b:a", kSoundBitRate, kSoundChannels, "-ar",
            kSoundRate, "-sn" },
          "webm",
          96,
          // FFmpeg 5.1's SVT-AV1 wrapper has no passes; its rate control stays under the rate.
          1,
          { { "-crf", "42" }, { "-crf", "33" }, { "-crf", "25" } },
          { "-preset", "10" },
          { "-preset", "10" },
          32,
          48,
          0.04,
          // A smaller picture did not pay: only fast motion gained (0.014 at 0.02 bit per pixel).
          0 },
    };
    return formats;
}

const TFormatFacts &FactsOf(TOutputFormat format)
{
    for (const TFormatFacts &facts : Formats())
        if (facts.format == format)
            return facts;
    return Formats().front();
}

qint64 NearestRate(std::span<const qint64> rates, qint64 hz)
{
    qint64 best = rates[0];
    for (qint64 rate : rates) {
        const qint64 distance = std::llabs(rate - hz), bestDistance = std::llabs(best - hz);
        if (distance < bestDistance || (distance == bestDistance && rate > best))
            best = rate;
    }
    return best;
}

// Each listed encoder is a line of its flags (six characters such as "V....D") and its name.
QSet<QString> EncoderNames(const QString &listing)
{
    static const QRegularExpression flags(QStringLiteral("^[VASFXBD.]{6}$"));
    QSet<QString> names;
    for (const QString &line : listing.split(QRegularExpression(QStringLiteral("[\r\n]")))) {
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() >= 2 && flags.match(fields[0]).hasMatch()
            && fields[1] != QLatin1String("="))
            names.insert(fields[1]);
    }
    return names;
}

} // namespace

QList<TOutputFormat> AllOutputFormats()
{
    QList<TOutputFormat> formats;
    for (const TFormatFacts &facts : Formats())
        formats << facts.format;
    return formats;
}

QString FormatStoreText(TOutputFormat format)
{
    return QString::fromLatin1(FactsOf(format).storeText);
}

TStoredFormat FormatFromStoreText(const QString &text)
{
    const QString upper = AsciiUpper(text);
    for (const TFormatFacts &facts : Formats())
        if (upper == QLatin1String(facts.storeText))
            return { facts.format, true };
    return {};
}

QString FormatLabel(TOutputFormat format)
{
    return QString::fromUtf8(FactsOf(format).label);
}

QString FormatHint(TOutputFormat format)
{
    return QString::fromUtf8(FactsOf(format).hint);
}

QString FormatExtension(TOutputFormat format)
{
    return QString::fromLatin1(FactsOf(format).extension);
}

QString FormatSaveFilter(TOutputFormat format)
{
    return FormatLabel(format) + QLatin1String("|*") + FormatExtension(format)
        + QLatin1String("|Tous les fichiers|*.*");
}

QString FormatDefaultSuffix(TOutputFormat format)
{
    return FormatExtension(format).mid(1);
}

QString ChangeFormatExtension(const QString &path, TOutputFormat from, TOutputFormat to)
{
    const QString old = FormatExtension(from);
    if (path.size() < old.size() || AsciiUpper(path.right(old.size())) != AsciiUpper(old)
        || AsciiUpper(old) == AsciiUpper(FormatExtension(to)))
        return path;
    return path.chopped(old.size()) + FormatExtension(to);
}

QList<QStringList> FormatEncoders(TOutputFormat format)
{
    return FactsOf(format).encoders;
}

QString MissingEncoder(TOutputFormat format, const QString &encodersListing)
{
    const QSet<QString> present = EncoderNames(encodersListing);
    if (present.isEmpty())
        return QString();
    for (const QStringList &stream : FormatEncoders(format)) {
        bool served = false;
        for (const QString &encoder : stream)
            served = served || present.contains(encoder);
        if (!served)
            return stream.value(0);
    }
    return QString();
}

bool FormatNeedsEvenSize(TOutputFormat format)
{
    return FactsOf(format).evenSize;
}

qint64 EvenSizeUp(qint64 size)
{
    return size % 2 == 0 ? size : size + 1;
}

qint64 FormatSoundRate(TOutputFormat format, qint64 chosenHz)
{
    if (FormatKeepsSoundRate(format))
        return chosenHz;
    return NearestRate(FactsOf(format).soundRates, chosenHz);
}

bool FormatKeepsSoundRate(TOutputFormat format)
{
    return FactsOf(format).soundRates.empty();
}

QString FormatContainer(TOutputFormat format)
{
    return QString::fromLatin1(FactsOf(format).container);
}

qint64 FormatSoundKbps(TOutputFormat format)
{
    return FactsOf(format).soundKbps;
}

qint64 FormatSoundFloorKbps(TOutputFormat format, int channels)
{
    const TFormatFacts &facts = FactsOf(format);
    return channels == 1 ? facts.soundFloorMono : facts.soundFloorStereo;
}

double FormatPictureNeedBpp(TOutputFormat format)
{
    return FactsOf(format).pictureNeedBpp;
}

double FormatLadderBpp(TOutputFormat format)
{
    return FactsOf(format).ladderBpp;
}

QStringList FormatQualityArgs(TOutputFormat format, TQualityLevel level)
{
    const int index = int(level);
    return index >= 0 && index < 3 ? FactsOf(format).quality[index] : QStringList();
}

int FormatSizePasses(TOutputFormat format)
{
    return FactsOf(format).sizePasses;
}

QStringList FormatSizeArgs(TOutputFormat format, qint64 videoKbps)
{
    if (format != TOutputFormat::FLV)
        return {};
    // A quarter of the rate: a 4 s moving clip at 800 kbit/s came to 812 (1240 without).
    return { QStringLiteral("-bt"), QString::number(std::max<qint64>(videoKbps / 4, 1)) + 'k' };
}

QStringList FormatCodecArgs(TOutputFormat format, const TCodecValues &values)
{
    QStringList args;
    const TFormatFacts &facts = FactsOf(format);
    for (const QString &arg : facts.codecArgs) {
        if (arg == QLatin1String(kVideoRate))
            args << (values.quality ? FormatQualityArgs(format, *values.quality)
                                    : QStringList { QStringLiteral("-b:v"), values.videoBitRate });
        else if (arg == QLatin1String(kSpeed))
            args << (values.toSize ? facts.sizeSpeed : facts.speed);
        else if (arg == QLatin1String(kFrameRate))
            args << values.frameRate;
        else if (arg == QLatin1String(kSoundChannels))
            args << values.soundChannels;
        else if (arg == QLatin1String(kSoundRate))
            args << values.soundRate;
        else if (arg == QLatin1String(kSoundBitRate))
            args << QString::number(values.soundKbps > 0 ? values.soundKbps : facts.soundKbps)
                    + QLatin1Char('k');
        else
            args << arg;
    }
    return args << QStringLiteral("-f") << FormatContainer(format);
}
