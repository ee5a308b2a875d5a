/*
 * Turns what the time fields hold into the time of a picture or the result of a key press. Both
 * functions are pure calculations on seconds; stepping itself is left to SteppedTime.
 */
#include "UPartTimes.h"

#include "UTimeField.h"

#include <algorithm>

namespace {
constexpr double kDefaultPictureRate = 25;
constexpr int kPageSeconds = 10;
} // namespace

std::optional<double> EndPictureTime(double end, double duration, const TRatio &frameRate)
{
    const double at = end >= 0 ? end : duration;
    if (!(at > 0))
        return std::nullopt;
    // An invalid rate, or one below 1, counts as 25: an end at 10 then gives 9.96.
    const double rate
        = frameRate.IsValid() && frameRate.Value() >= 1 ? frameRate.Value() : kDefaultPictureRate;
    // An end at 0.02 would give -0.02 at 25 pictures a second, hence the floor.
    return std::max(0.0, at - 1 / rate);
}

std::optional<double> KeyedTime(double seconds, TTimeKey key, bool byPicture,
                                const TRatio &frameRate, double duration)
{
    switch (key) {
    case TTimeKey::Up:
    case TTimeKey::Down:
        return SteppedTime(seconds, key == TTimeKey::Up ? 1 : -1, byPicture, frameRate, duration);
    case TTimeKey::PageUp:
    case TTimeKey::PageDown: {
        double time = seconds;
        // Ten steps of a second, so SteppedTime applies its own rules to each; byPicture is not
        // passed on, so Shift changes nothing here.
        for (int i = 0; i < kPageSeconds; ++i)
            time = SteppedTime(time, key == TTimeKey::PageUp ? 1 : -1, false, frameRate, duration);
        return time;
    }
    case TTimeKey::None:
        break;
    }
    return std::nullopt;
}
