#include "USizeBudget.h"

#include <algorithm>
#include <cmath>

namespace {

// The streams' bytes a total of bytes leaves once the container has its part.
double StreamBytes(double total)
{
    return (total - kContainerBytes) / (1 + kContainerShare);
}

} // namespace

qint64 ExpectedBytes(double durationSeconds, qint64 videoKbps, qint64 soundKbps)
{
    if (!(durationSeconds > 0))
        return kContainerBytes;
    const double streams = (videoKbps + soundKbps) * 1000.0 / 8 * durationSeconds;
    return qint64(std::ceil(streams * (1 + kContainerShare))) + kContainerBytes;
}

TSizeBudget VideoRateForSize(double durationSeconds, qint64 maxMo, qint64 soundKbps)
{
    TSizeBudget budget;
    if (!(durationSeconds > 0) || !std::isfinite(durationSeconds)) {
        budget.refusal
            = QStringLiteral("La durée de la vidéo est inconnue : impossible de viser une taille.");
        return budget;
    }
    // The smallest maximum whose aim holds the least watchable picture and the sound.
    const double least = ExpectedBytes(durationSeconds, kMinVideoKbps, soundKbps) / kAimShare;
    budget.smallestMo = qint64(std::ceil(least / kBytesPerMo));
    const double aim = double(maxMo) * kBytesPerMo * kAimShare;
    const double kbps = StreamBytes(aim) * 8 / 1000 / durationSeconds - soundKbps;
    if (kbps < kMinVideoKbps) {
        budget.refusal = QStringLiteral("Taille maximale trop petite pour cette vidéo : il faut "
                                        "au moins %1 Mo.")
                             .arg(budget.smallestMo);
        return budget;
    }
    budget.videoKbps = qint64(std::floor(kbps));
    return budget;
}

TSizeRates SizeRates(double durationSeconds, qint64 maxMo, const TSoundRange &sound,
                     qint64 pictureNeedKbps)
{
    TSizeRates rates;
    const qint64 floor = std::min(sound.floor, sound.full);
    const TSizeBudget least = VideoRateForSize(durationSeconds, maxMo, floor);
    rates.refusal = least.refusal;
    rates.smallestMo = least.smallestMo;
    if (!least.refusal.isEmpty())
        return rates;
    // What the streams have in all, the sound at its floor and the picture at the rest.
    const qint64 total = least.videoKbps + floor;
    const qint64 soundKbps
        = std::clamp(total - std::max<qint64>(pictureNeedKbps, kMinVideoKbps), floor, sound.full);
    // Rates go to the encoders in steps of 8 kbit/s, as their sound rates are usually written.
    rates.soundKbps = soundKbps == sound.full ? soundKbps : std::max(floor, soundKbps / 8 * 8);
    rates.videoKbps = total - rates.soundKbps;
    return rates;
}

qint64 LoweredVideoRate(qint64 videoKbps, qint64 obtainedBytes, qint64 maxBytes)
{
    if (obtainedBytes <= 0 || videoKbps <= 0)
        return 0;
    // The whole file shrinks with the video, which is most of it: lower by the overshoot.
    const double ratio = double(maxBytes) * kRetryAimShare / double(obtainedBytes);
    const qint64 lowered = qint64(std::floor(videoKbps * std::min(ratio, 0.98)));
    return lowered >= kMinVideoKbps ? lowered : 0;
}

QString SizeText(qint64 bytes)
{
    if (bytes >= 10 * kBytesPerMo)
        return QStringLiteral("%1 Mo").arg(std::llround(double(bytes) / kBytesPerMo));
    if (bytes >= kBytesPerMo) {
        // One decimal, with the French comma; 9.96 Mo rounds to "10,0 Mo", never "10 Mo" early.
        const double tenths = std::round(double(bytes) / (kBytesPerMo / 10));
        return QStringLiteral("%1,%2 Mo").arg(qint64(tenths) / 10).arg(qint64(tenths) % 10);
    }
    if (bytes <= 0)
        return QStringLiteral("0 ko");
    const qint64 ko = std::max<qint64>(1, std::llround(double(bytes) / 1000));
    return ko >= 1000 ? QStringLiteral("1,0 Mo") : QStringLiteral("%1 ko").arg(ko);
}
