#pragma once

#include "UInputProperties.h"

#include <QString>

#include <optional>

// The start and end fields of a video's part: what the user writes, what it means, and what is
// wrong with it. No widgets.

// "75", "1:15", "1:02.5", "1:02,5", "1:00:02.25": seconds, minutes and seconds, or hours, minutes
// and seconds, the seconds with up to three decimals after a point or a comma; blanks around are
// ignored. Minutes and seconds after the first field are below 60. None for an empty text or one
// that is no time.
std::optional<double> TimeFromText(const QString &text);

// A time as the fields show it: "0:05", "1:02.5", "1:00:02.25", "0:00.033"; the decimals that
// are needed, at most three (rounded to the millisecond).
QString TimeText(double seconds);

// The part a video's fields ask for, for a video lasting duration seconds (below 0: unknown).
struct TCutFields
{
    double start = 0; // 0 when the field is empty
    double end = -1; // below 0 when the field is empty: the video's end
    // What is wrong, in French, naming the field; empty when the part can be kept. With a
    // problem, the dialog refuses its OK.
    QString problem;
    // The field the problem is in: 0 start, 1 end, -1 none.
    int field = -1;
};
TCutFields ReadCutFields(const QString &startText, const QString &endText, double duration);

// The time a key press in a time field moves to: by a second, or by a picture at frameRate
// (invalid: 25 images/s), up (direction > 0) or down, within 0..duration (unknown: from 0 on).
// The result is on the picture grid when stepping by pictures.
double SteppedTime(double seconds, int direction, bool byPicture, const TRatio &frameRate,
                   double duration);
