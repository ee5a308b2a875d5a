#pragma once

#include "UConversionSettings.h"
#include "UInputProperties.h"
#include "UVideoChoices.h"

#include <QString>
#include <QStringList>

// What the encoder makes of one input's picture and sound with the user's settings: the decisions
// the input's properties call for, taken in one place so that a table test covers them.

// How interlacing is handled.
enum class TDeinterlace {
    None, // the input states that it is progressive, or has no picture
    Stated, // the input states a field order: every picture is deinterlaced
    Detected, // the input states nothing: pictures found interlaced are deinterlaced
};

// What the user's choices for the video change in its encode (UVideoChoices.h): the part read,
// the bars cut away, the subtitles drawn.
struct TPictureEdit
{
    double start = 0; // the input is read from here (a seek before the input)
    double end = -1; // and up to here; below 0: to its end
    std::optional<TCrop> crop;
    int burnPictureStream = -1; // a picture subtitle track drawn over the picture
    QString burnTextFile; // a text subtitle file (ASS) drawn at the output's size
    bool noSound = false;
    friend bool operator==(const TPictureEdit &, const TPictureEdit &) = default;
};

struct TPicturePlan
{
    // The output picture; 0 x 0 when the input has no picture.
    int width = 0;
    int height = 0;
    // The output's frame rate: steady, or for a variable-rate input the rate it stands for.
    TRatio frameRate;
    // A variable-rate input keeps its pictures' times: none is added to fill a pause, and only
    // those closer together than the ceiling allows are dropped (rateArgs).
    bool keepsTimestamps = false;
    // The encoder's rate arguments when the filters do not set the rate, for "-r"'s place.
    QStringList rateArgs;
    TDeinterlace deinterlace = TDeinterlace::None;
    // An HDR input (PQ or HLG transfer) is tone-mapped to SDR BT.709.
    bool toneMap = false;
    // Sound channels the output is mixed down to; 0 keeps the input's.
    int soundChannels = 0;
    // The input's streams the encoder is to take (its -map), below 0 to leave the choice to it.
    int videoStream = -1;
    int soundStream = -1;
    // The longest the output may last, in seconds (0: no bound): what the input says it lasts
    // and a small margin, so that timestamps that jump ahead never make the encoder go on.
    double maxSeconds = 0;
    // The picture filters in their order, for "-vf" (empty: none). Only numbers and fixed names,
    // never text of the input's.
    QString videoFilters;
    QStringList filters; // the same, one filter each
    // Colour tags for the encoder (after a tone-mapping), empty otherwise.
    QStringList colourArgs;
    // The part read: a seek before the input, and the exact length kept (0: up to the input's
    // end, bounded by maxSeconds).
    double cutStart = 0;
    double cutSeconds = 0;
    // A picture subtitle track drawn over the picture, and how many of the filters come before
    // it (the picture is drawn on once its fields are woven, before its times change).
    int overlayStream = -1;
    int overlayAfter = 0;
    bool noSound = false; // the output has no sound
};

// The frame rate a settings text gives ("30", "29.97"); invalid when it is no plain number.
TRatio RateFromSetting(const QString &text);

// The steady rate an input's stated rate stands for: a rate within 1 % of a usual one (23.976,
// 25, 29.97, 60...) is that rate, as variable-rate phone videos average a little under their
// nominal rate; another is kept as it is, or to the thousandth for a variable-rate input.
// Invalid stays invalid.
TRatio SteadyRate(const TRatio &stated, bool variableRate);

// The plan for an input (as the prober read it) and the settings.
// - Box: Width x Height is the box the picture fits in, turned when the picture's long side is
//   the other way; the display shape is kept (the input's pixel shape applied, square pixels
//   out) and the picture never enlarged; even sizes where the format needs them. With
//   ExactSize, the picture is stretched to Width x Height.
// - Rotation is applied once by the encoder itself (its automatic rotation): the box is fitted
//   to the picture as shown.
// - The frame rate is a ceiling: an input at or under the setting keeps its rate.
// - HDR is tone-mapped; sound over two channels becomes stereo for MP4 and WebM.
// - The edit: the part from edit.start to edit.end (input as ChosenInput made it: its length is
//   the part's), the crop before the box is fitted (the crop is in the picture as shown), a
//   picture subtitle track drawn before the picture is scaled, a text one drawn after it.
TPicturePlan PlanPicture(const TInputProperties &input, const TConversionSettings &settings,
                         const TPictureEdit &edit = {});
