/*
 * Answers per-format questions from one constant table and a few switches, so the choice of output
 * format stays in one place. Names, labels and extensions come from the table, while encoders,
 * even sizes and sound rates are decided in code. The encoder check takes two steps:
 * QueryEncoderListing runs the converter and returns its text, then MissingEncoder parses that
 * text and compares it with FormatEncoders. An empty text links the two, standing for a failed
 * query that reports nothing missing. Nothing here keeps mutable state between calls.
 */
#include "UFormats.h"

#include "DTools.h"
#include "UText.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSet>

#include <csignal>
#include <cstdlib>

namespace {

// The store text and extension are decoded as Latin-1 and the label as UTF-8, so only a label may
// hold characters beyond Latin-1.
struct TFormatFacts
{
    TOutputFormat format;
    const char *storeText;
    const char *label;
    const char *extension;
};

// Row order matters: AllOutputFormats returns it as is, and the first row is the fallback of
// FactsOf.
const TFormatFacts kFormats[] = {
    { TOutputFormat::FLV, "FLV", "FLV (Flash Video)", ".flv" },
    { TOutputFormat::MP4, "MP4", "MP4 (H.264 + AAC)", ".mp4" },
    { TOutputFormat::WEBM, "WEBM", "WebM (VP9 + Opus)", ".webm" },
};

const TFormatFacts &FactsOf(TOutputFormat format)
{
    for (const TFormatFacts &facts : kFormats)
        if (facts.format == format)
            return facts;
    return kFormats[0];
}

// The rates FFmpeg's AAC encoder takes (those of MPEG-4 audio).
const qint64 kAacRates[]
    = { 96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350 };
// The only rates Opus codes at.
const qint64 kOpusRates[] = { 48000, 24000, 16000, 12000, 8000 };

// Opus with 44100 gives 48000 (3900 away, against 20100 for 24000). With 20000, both 24000 and
// 16000 are 4000 away and 24000 wins. The explicit tie test keeps this true whatever the order of
// the list.
template<size_t N> qint64 NearestRate(const qint64 (&rates)[N], qint64 hz)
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
        // The listing's legend has lines shaped like "V..... = Video", whose first field also
        // looks like flags; without the "=" test they would make a listing without encoders seem
        // non-empty.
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
    for (const TFormatFacts &facts : kFormats)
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
    for (const TFormatFacts &facts : kFormats)
        if (upper == QLatin1String(facts.storeText))
            return { facts.format, true };
    // The default TStoredFormat: FLV with recognised false, which tells a fallback from a stored
    // "FLV".
    return {};
}

QString FormatLabel(TOutputFormat format)
{
    return QString::fromUtf8(FactsOf(format).label);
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

// "clip.FLV" from FLV to WEBM loses its last four characters and becomes "clip.webm"; "clip.avi"
// comes back unchanged.
QString ChangeFormatExtension(const QString &path, TOutputFormat from, TOutputFormat to)
{
    const QString old = FormatExtension(from);
    if (path.size() < old.size() || AsciiUpper(path.right(old.size())) != AsciiUpper(old))
        return path;
    return path.chopped(old.size()) + FormatExtension(to);
}

QList<QStringList> FormatEncoders(TOutputFormat format)
{
    switch (format) {
    case TOutputFormat::MP4:
        return { { QStringLiteral("libx264") }, { QStringLiteral("aac") } };
    case TOutputFormat::WEBM:
        return { { QStringLiteral("libvpx-vp9") }, { QStringLiteral("libopus") } };
    case TOutputFormat::FLV:
        break;
    }
    // The FLV command line names no codec: the muxer's defaults are Sorenson Spark video and
    // MP3 sound, or Flash ADPCM sound in a build without LAME.
    return { { QStringLiteral("flv") },
             { QStringLiteral("libmp3lame"), QStringLiteral("adpcm_swf") } };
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
        // The stream's first encoder is the one named: FLV with neither sound encoder reports
        // "libmp3lame", and with adpcm_swf alone reports nothing.
        if (!served)
            return stream.value(0);
    }
    return QString();
}

QString QueryEncoderListing(const QString &convertExe, int timeoutMs)
{
    QStringList lines;
    pid_t child = 0;
    QElapsedTimer clock;
    clock.start();
    TRunHooks hooks;
    // The hooks capture locals by reference, which is sound because RunCaptured returns only after
    // its last hook call.
    hooks.started = [&child](pid_t pid) { child = pid; };
    hooks.idle = [&] {
        // Checked only when the runner calls idle, so the kill can come somewhat after timeoutMs.
        // The runner reaps after its read loop, so the pid still belongs to this child here.
        if (child > 0 && clock.elapsed() > timeoutMs) {
            kill(child, SIGKILL);
            child = 0; // killed once; the runner reaps it
        }
    };
    const TRunOutcome outcome = RunCaptured(
        QString(), { convertExe, QStringLiteral("-hide_banner"), QStringLiteral("-encoders") },
        &lines, {}, hooks);
    // A killed child ends as Signaled, so its partial listing is dropped; otherwise encoders not
    // yet printed would count as missing.
    if (outcome.kind != TRunOutcome::Kind::Exited || outcome.code != 0)
        return QString();
    return lines.join(QLatin1Char('\n'));
}

bool FormatNeedsEvenSize(TOutputFormat format)
{
    return format != TOutputFormat::FLV;
}

qint64 EvenSizeUp(qint64 size)
{
    // 853 becomes 854, and 854 stays.
    return size % 2 == 0 ? size : size + 1;
}

qint64 FormatSoundRate(TOutputFormat format, qint64 chosenHz)
{
    switch (format) {
    case TOutputFormat::MP4:
        return NearestRate(kAacRates, chosenHz);
    case TOutputFormat::WEBM:
        return NearestRate(kOpusRates, chosenHz);
    case TOutputFormat::FLV:
        break;
    }
    return chosenHz;
}
