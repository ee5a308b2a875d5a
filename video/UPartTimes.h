#pragma once

#include "UInputProperties.h"

#include <optional>

// The times the part's fields point at, for their pictures and their keys. No widgets.

// The last picture a part ending at end keeps (end below 0: the video's end), for the picture
// beside the end field: one picture before it, since the end itself is not kept. None when there is
// no such time (an end at 0, or an empty field of a video of unknown length).
std::optional<double> EndPictureTime(double end, double duration, const TRatio &frameRate);

// The keys of a time field: up and down step by a second, with Shift by a picture, page up and
// page down by ten seconds. A key that is none of them gives none.
enum class TTimeKey { None, Up, Down, PageUp, PageDown };
std::optional<double> KeyedTime(double seconds, TTimeKey key, bool byPicture,
                                const TRatio &frameRate, double duration);
