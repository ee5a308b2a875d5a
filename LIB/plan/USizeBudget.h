#pragma once

#include <QString>

// How a job fits its output under a maximum size: the video rate a size leaves, the refusal of a
// size too small, and the lower rate for another try after an encode that came out over.
// 1 Mo = 1,000,000 bytes, so that a file within N Mo fits a service that counts either way.

constexpr qint64 kBytesPerMo = 1000000;
// What a picture needs at the least to be watched (kbit/s).
constexpr qint64 kMinVideoKbps = 50;
// The size aimed at, as a share of the maximum: close under it, room left for the container.
constexpr double kAimShare = 0.95;
// A try after one that came out over aims closer: the encoder's answer to a rate is known by
// then, and a file over the maximum only costs another try. Measured with SVT-AV1 on a noisy
// picture, which gives less than the rate lowered by its overshoot: 0.95 came to 89 % of the size.
constexpr double kRetryAimShare = 0.97;
// The container's own bytes (index, headers), as a share of the streams' and a fixed part.
constexpr double kContainerShare = 0.015;
constexpr qint64 kContainerBytes = 20000;

// The highest video rate a size asks for (kbit/s), the top of what the bit rate accepts: a large
// size over a short clip would otherwise ask the encoders for rates they refuse.
constexpr qint64 kMaxSizeVideoKbps = 100000;
// How many encodes a job in size mode may make before it gives up on a file that stays over.
constexpr int kMaxSizeTries = 4;

// A size for the user, 1 Mo = 1,000,000 bytes: "23 Mo" from 10 Mo on, "2,4 Mo" from 1 Mo on,
// "350 ko" below (at least "1 ko" for a file that is not empty).
QString SizeText(qint64 bytes);

struct TSizeBudget
{
    qint64 videoKbps = 0; // the video rate to ask for; 0 when refused
    QString refusal; // French, naming the smallest size that works; empty when it fits
    qint64 smallestMo = 0; // the smallest maximum that works for this input
};

// The video rate for an input of durationSeconds whose sound takes soundKbps, to fit under
// maxMo. Refused when the sound alone, or the sound with the least watchable picture, does not
// fit; a length that is not known (0 or less) is refused too, since nothing can be aimed at.
TSizeBudget VideoRateForSize(double durationSeconds, qint64 maxMo, qint64 soundKbps);

// What a maximum size gives the sound and the picture of an input of durationSeconds.
struct TSoundRange
{
    qint64 full = 0; // the format's sound rate, kbit/s; 0 for an input without sound
    qint64 floor = 0; // the lowest it may go to and stay clear
};
struct TSizeRates
{
    qint64 videoKbps = 0; // 0 when refused
    qint64 soundKbps = 0;
    QString refusal; // as VideoRateForSize's, with the sound at its floor
    qint64 smallestMo = 0;
};
// The sound keeps its full rate while the picture has at least pictureNeedKbps (what it needs
// before it suffers); below that, the sound gives up its rate first, down to its floor, and
// the picture has the rest. The smallest size that works counts the sound at its floor.
TSizeRates SizeRates(double durationSeconds, qint64 maxMo, const TSoundRange &sound,
                     qint64 pictureNeedKbps);

// The expected size in bytes of durationSeconds at these rates, the container's part included.
qint64 ExpectedBytes(double durationSeconds, qint64 videoKbps, qint64 soundKbps);

// After an encode at videoKbps came out at obtainedBytes, over maxBytes: the rate for another
// try, lowered by the overshoot and a margin; 0 when even the least watchable rate would not do.
qint64 LoweredVideoRate(qint64 videoKbps, qint64 obtainedBytes, qint64 maxBytes);
