#include "UInputProperties.h"

#include "UConversionSettings.h"
#include "UPathRules.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <cstdint>
#include <numeric>

namespace {

// The prober's JSON comes from whatever file the user dropped: every value is checked for its
// type and range, and one out of range counts as not stated.
// Beyond any real picture, and far beyond what the job hands the encoder (kMaxPictureSide):
// keeps width * height in an int.
constexpr int kMaxInputSide = 32768;
constexpr int kMaxChannels = 255;
constexpr qint64 kMaxRatioTerm = INT32_MAX;
constexpr double kMinFrameRate = 0.01; // a slide show's picture every 100 s
// Beyond these, a pixel shape is a broken header rather than a real anamorphic picture (the
// widest in use is about 3:1).
constexpr double kMinPixelShape = 1.0 / 16;
constexpr double kMaxPixelShape = 16;
constexpr double kMaxDuration = 1e7; // seconds, about four months
constexpr double kMaxBitsPerSecond = 1e10; // 10 Gbit/s, beyond any stored video

// A number written as a JSON number or as text ("2.000000", "90"), when finite.
std::optional<double> NumberOf(const QJsonValue &value)
{
    double number = 0;
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        number = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(number))
        return std::nullopt;
    return number;
}

// A whole number within [low, high].
std::optional<int> WholeNumberOf(const QJsonValue &value, int low, int high)
{
    const std::optional<double> number = NumberOf(value);
    if (!number || *number != std::floor(*number) || *number < low || *number > high)
        return std::nullopt;
    return int(*number);
}

// "N/D" or "N:D" with both terms whole and above zero, reduced; invalid otherwise ("0/0",
// "N/A", "-1:2", "1e9999/1").
TRatio RatioOf(const QJsonValue &value)
{
    if (!value.isString())
        return {};
    const QString text = value.toString().trimmed();
    qsizetype cut = text.indexOf(u'/');
    if (cut < 0)
        cut = text.indexOf(u':');
    if (cut < 0)
        return {};
    bool numOk = false, denOk = false;
    const qint64 num = text.left(cut).toLongLong(&numOk);
    const qint64 den = text.mid(cut + 1).toLongLong(&denOk);
    if (!numOk || !denOk || num <= 0 || den <= 0 || num > kMaxRatioTerm || den > kMaxRatioTerm)
        return {};
    const qint64 common = std::gcd(num, den);
    return { num / common, den / common };
}

TRatio FrameRateOf(const QJsonValue &value)
{
    const TRatio rate = RatioOf(value);
    if (!rate.IsValid() || rate.Value() < kMinFrameRate || rate.Value() > kMaxFrameRate)
        return {};
    return rate;
}

// A name the prober gives for a colour or pixel format ("arib-std-b67", "yuv420p10le"): short,
// plain letters, digits and separators; "unknown" and anything else is not stated.
QString NameOf(const QJsonValue &value)
{
    if (!value.isString())
        return {};
    const QString name = value.toString();
    if (name.isEmpty() || name.size() > 32 || name == QLatin1String("unknown"))
        return {};
    for (const QChar c : name) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')
            || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u'.';
        if (!plain)
            return {};
    }
    return name;
}

QString FieldOrderOf(const QJsonValue &value)
{
    static const QStringList known { QStringLiteral("progressive"), QStringLiteral("tt"),
                                     QStringLiteral("bb"), QStringLiteral("tb"),
                                     QStringLiteral("bt") };
    const QString order = value.toString();
    return known.contains(order) ? order : QString();
}

// An angle in degrees, clockwise, as one of 0, 90, 180 or 270. The encoder's automatic rotation
// turns the picture by a quarter only when the angle is within a degree of one; it shows other
// angles on a picture of the same size, which is what 0 says here.
int QuarterTurn(double clockwise)
{
    if (!std::isfinite(clockwise) || std::fabs(clockwise) > 1e6)
        return 0;
    double angle = std::fmod(clockwise, 360.0);
    if (angle < 0)
        angle += 360.0;
    for (const int quarter : { 90, 180, 270 }) {
        if (std::fabs(angle - quarter) < 1.0)
            return quarter;
    }
    return 0;
}

// The display matrix's rotation is counter-clockwise (the prober prints -90 for a picture shown
// turned a quarter clockwise); the older "rotate" tag is clockwise.
int RotationOf(const QJsonObject &stream)
{
    for (const QJsonValue &entry : stream.value(QLatin1String("side_data_list")).toArray()) {
        const QJsonObject sideData = entry.toObject();
        if (sideData.value(QLatin1String("side_data_type")).toString()
            != QLatin1String("Display Matrix"))
            continue;
        if (const std::optional<double> angle = NumberOf(sideData.value(QLatin1String("rotation"))))
            return QuarterTurn(-*angle);
    }
    const QJsonValue tag
        = stream.value(QLatin1String("tags")).toObject().value(QLatin1String("rotate"));
    if (const std::optional<double> angle = NumberOf(tag))
        return QuarterTurn(*angle);
    return 0;
}

bool IsAttachedPicture(const QJsonObject &stream)
{
    const QJsonValue flag = stream.value(QLatin1String("disposition"))
                                .toObject()
                                .value(QLatin1String("attached_pic"));
    return flag.toInt() == 1 || flag.toBool();
}

std::optional<double> DurationOf(const QJsonValue &value)
{
    const std::optional<double> seconds = NumberOf(value);
    if (!seconds || *seconds < 0 || *seconds > kMaxDuration)
        return std::nullopt;
    return seconds;
}

// A stream whose base rate differs from its average: frames come at uneven times. A base rate
// of exactly twice the average is the field rate of an interlaced stream, not a variable one.
bool RatesDiffer(const TRatio &average, const TRatio &base)
{
    if (!average.IsValid() || !base.IsValid())
        return false;
    const double ratio = base.Value() / average.Value();
    if (std::fabs(ratio - 2.0) < 0.001)
        return false;
    return std::fabs(ratio - 1.0) > 0.01;
}

void ReadVideo(const QJsonObject &stream, TInputProperties &properties)
{
    properties.hasVideo = true;
    const std::optional<int> width
        = WholeNumberOf(stream.value(QLatin1String("width")), 1, kMaxInputSide);
    const std::optional<int> height
        = WholeNumberOf(stream.value(QLatin1String("height")), 1, kMaxInputSide);
    // A size is one: half of it says nothing.
    if (width && height) {
        properties.width = *width;
        properties.height = *height;
    }
    const TRatio shape = RatioOf(stream.value(QLatin1String("sample_aspect_ratio")));
    if (shape.IsValid() && shape.Value() >= kMinPixelShape && shape.Value() <= kMaxPixelShape)
        properties.pixelShape = shape;
    properties.rotation = RotationOf(stream);

    const TRatio average = FrameRateOf(stream.value(QLatin1String("avg_frame_rate")));
    const TRatio base = FrameRateOf(stream.value(QLatin1String("r_frame_rate")));
    properties.frameRate = average.IsValid() ? average : base;
    properties.variableRate = RatesDiffer(average, base);

    properties.fieldOrder = FieldOrderOf(stream.value(QLatin1String("field_order")));
    properties.colorTransfer = NameOf(stream.value(QLatin1String("color_transfer")));
    properties.colorPrimaries = NameOf(stream.value(QLatin1String("color_primaries")));
    properties.colorSpace = NameOf(stream.value(QLatin1String("color_space")));
    properties.colorRange = NameOf(stream.value(QLatin1String("color_range")));
    properties.pixelFormat = NameOf(stream.value(QLatin1String("pix_fmt")));
}

} // namespace

QStringList ProbeInputArgs(const QString &probeExe, const QString &path)
{
    // Quiet: the job reads the prober's output and error output joined, so nothing but the
    // JSON may be printed. The exit status still tells an unreadable file.
    return { probeExe,
             QStringLiteral("-v"),
             QStringLiteral("quiet"),
             QStringLiteral("-print_format"),
             QStringLiteral("json"),
             QStringLiteral("-show_format"),
             QStringLiteral("-show_streams"),
             EncoderPathArgument(path) };
}

namespace {

bool IsDefault(const QJsonObject &stream)
{
    const QJsonValue flag
        = stream.value(QLatin1String("disposition")).toObject().value(QLatin1String("default"));
    return flag.toInt() == 1 || flag.toBool();
}

QString LanguageOf(const QJsonObject &stream)
{
    const QString language
        = NameOf(stream.value(QLatin1String("tags")).toObject().value(QLatin1String("language")));
    return language.size() <= 8 ? language : QString();
}

bool IsForced(const QJsonObject &stream)
{
    const QJsonValue flag
        = stream.value(QLatin1String("disposition")).toObject().value(QLatin1String("forced"));
    return flag.toInt() == 1 || flag.toBool();
}

// A title as a label: control characters become spaces, runs of blanks one, at most
// kMaxTitleLength characters.
QString TitleOf(const QJsonObject &stream)
{
    const QJsonValue value
        = stream.value(QLatin1String("tags")).toObject().value(QLatin1String("title"));
    if (!value.isString())
        return {};
    QString title = value.toString().left(kMaxTitleLength * 4);
    for (QChar &c : title)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            c = u' ';
    title = title.simplified();
    if (title.size() > kMaxTitleLength) {
        title.truncate(kMaxTitleLength - 1);
        if (!title.isEmpty() && title.back().isHighSurrogate())
            title.chop(1);
        title = title.trimmed() + QChar(0x2026);
    }
    return title;
}

// The subtitle codecs whose cues are text, which the encoder turns into WebVTT or draws with
// fonts; the others are pictures.
bool IsTextSubtitle(const QString &codec)
{
    static const QStringList text { QStringLiteral("subrip"),    QStringLiteral("srt"),
                                    QStringLiteral("ass"),       QStringLiteral("ssa"),
                                    QStringLiteral("webvtt"),    QStringLiteral("mov_text"),
                                    QStringLiteral("text"),      QStringLiteral("microdvd"),
                                    QStringLiteral("subviewer"), QStringLiteral("realtext") };
    return text.contains(codec);
}

// The user's language, as containers tag it (ISO 639-2 in both its forms, or 639-1).
bool IsFrench(const QString &language)
{
    const QString lower = language.toLower();
    return lower == QLatin1String("fre") || lower == QLatin1String("fra")
        || lower == QLatin1String("fr");
}

// The demuxers of single pictures: a photo, not a video.
bool IsPictureFormat(const QJsonObject &root)
{
    const QString names = root.value(QLatin1String("format"))
                              .toObject()
                              .value(QLatin1String("format_name"))
                              .toString();
    for (const QString &name : names.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (name == QLatin1String("image2") || name.endsWith(QLatin1String("_pipe")))
            return true;
    return false;
}

int StreamIndexOf(const QJsonObject &stream)
{
    return WholeNumberOf(stream.value(QLatin1String("index")), 0, 65535).value_or(-1);
}

// How a stream ranks as the one to convert: a default flag first, then by weight (larger
// wins); equal ranks keep the first.
struct TRank
{
    bool flagged = false;
    qint64 weight = 0;
    bool Beats(const TRank &other) const
    {
        return flagged != other.flagged ? flagged : weight > other.weight;
    }
};

// A stated length that the file's bytes cannot fill: its streams state their rates, and at them
// the file would be played through in under a tenth of that length. Program and transport
// streams whose times jump give such lengths (hours for seconds of video).
constexpr double kShortestShare = 0.1;

bool LengthBeyondItsBytes(const QJsonObject &root, const QJsonArray &streams, double seconds)
{
    const QJsonObject format = root.value(QLatin1String("format")).toObject();
    const std::optional<double> bytes = NumberOf(format.value(QLatin1String("size")));
    double statedBitsPerSecond = 0;
    for (const QJsonValue &entry : streams) {
        const QJsonObject stream = entry.toObject();
        const QString type = stream.value(QLatin1String("codec_type")).toString();
        if (type != QLatin1String("video") && type != QLatin1String("audio"))
            continue;
        if (const std::optional<double> rate = NumberOf(stream.value(QLatin1String("bit_rate")));
            rate && *rate > 0 && std::isfinite(*rate))
            statedBitsPerSecond += *rate;
    }
    if (!bytes || *bytes <= 0 || statedBitsPerSecond <= 0 || seconds <= 0)
        return false;
    return *bytes * 8 / statedBitsPerSecond < seconds * kShortestShare;
}

// A stated rate in bit/s within what any video holds; none otherwise.
std::optional<double> RateOf(const QJsonValue &value)
{
    const std::optional<double> rate = NumberOf(value);
    if (!rate || !(*rate > 0) || !std::isfinite(*rate) || *rate > kMaxBitsPerSecond)
        return std::nullopt;
    return rate;
}

// The picture's rate: its stream's, else Matroska's statistics tag, else the whole file's less
// the sound's when the file holds only those two streams.
qint64 VideoKbpsOf(const QJsonObject &root, const QJsonArray &streams, const QJsonObject &video,
                   const std::optional<QJsonObject> &sound)
{
    std::optional<double> rate = RateOf(video.value(QLatin1String("bit_rate")));
    if (!rate)
        rate = RateOf(video.value(QLatin1String("tags")).toObject().value(QLatin1String("BPS")));
    if (!rate && streams.size() <= (sound ? 2 : 1)) {
        const std::optional<double> whole = RateOf(
            root.value(QLatin1String("format")).toObject().value(QLatin1String("bit_rate")));
        const std::optional<double> soundRate
            = sound ? RateOf(sound->value(QLatin1String("bit_rate"))) : std::optional<double>(0);
        if (whole && soundRate && *whole > *soundRate)
            rate = *whole - *soundRate;
    }
    return rate ? std::llround(*rate / 1000) : 0;
}

} // namespace

std::optional<TInputProperties> ParseProbedInput(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject root = document.object();
    const QJsonArray streams = root.value(QLatin1String("streams")).toArray();

    TInputProperties properties;
    bool anyStream = false;
    // The chosen streams, by rank; the first of equal ranks.
    std::optional<QJsonObject> video, sound;
    TRank videoRank, soundRank;
    for (const QJsonValue &entry : streams) {
        if (!entry.isObject())
            continue;
        anyStream = true;
        const QJsonObject stream = entry.toObject();
        const QString type = stream.value(QLatin1String("codec_type")).toString();
        if (type == QLatin1String("video") && !IsAttachedPicture(stream)) {
            TInputProperties picture;
            ReadVideo(stream, picture);
            const TRank rank { IsDefault(stream), qint64(picture.width) * picture.height };
            if (!video || rank.Beats(videoRank)) {
                video = stream;
                videoRank = rank;
            }
        } else if (type == QLatin1String("audio")) {
            ++properties.soundTracks;
            TSoundTrack track;
            track.stream = StreamIndexOf(stream);
            track.language = LanguageOf(stream);
            track.channels = WholeNumberOf(stream.value(QLatin1String("channels")), 1, kMaxChannels)
                                 .value_or(0);
            track.title = TitleOf(stream);
            track.isDefault = IsDefault(stream);
            if (track.stream >= 0)
                properties.soundTrackList << track;
            const TRank rank { IsDefault(stream), IsFrench(LanguageOf(stream)) ? 1 : 0 };
            if (!sound || rank.Beats(soundRank)) {
                sound = stream;
                soundRank = rank;
            }
        } else if (type == QLatin1String("subtitle")) {
            ++properties.subtitleTracks;
            TSubtitleTrack track;
            track.stream = StreamIndexOf(stream);
            track.language = LanguageOf(stream);
            track.title = TitleOf(stream);
            track.codec = NameOf(stream.value(QLatin1String("codec_name")));
            track.text = IsTextSubtitle(track.codec);
            track.isDefault = IsDefault(stream);
            track.forced = IsForced(stream);
            if (track.stream >= 0)
                properties.subtitleTrackList << track;
        }
    }
    std::optional<double> videoDuration, soundDuration;
    if (video) {
        ReadVideo(*video, properties);
        properties.videoStream = StreamIndexOf(*video);
        videoDuration = DurationOf(video->value(QLatin1String("duration")));
        properties.videoKbps = VideoKbpsOf(root, streams, *video, sound);
    }
    if (sound) {
        properties.hasSound = true;
        properties.soundStream = StreamIndexOf(*sound);
        properties.soundLanguage = LanguageOf(*sound);
        properties.soundChannels
            = WholeNumberOf(sound->value(QLatin1String("channels")), 1, kMaxChannels).value_or(0);
        soundDuration = DurationOf(sound->value(QLatin1String("duration")));
    }
    if (!anyStream)
        return std::nullopt;
    properties.stillPicture = properties.hasVideo && IsPictureFormat(root);

    const std::optional<double> formatDuration = DurationOf(
        root.value(QLatin1String("format")).toObject().value(QLatin1String("duration")));
    if (formatDuration)
        properties.duration = *formatDuration;
    else if (videoDuration)
        properties.duration = *videoDuration;
    else if (soundDuration)
        properties.duration = *soundDuration;
    if (LengthBeyondItsBytes(root, streams, properties.duration))
        properties.duration = -1; // better unknown than a bound that holds nothing back
    return properties;
}
