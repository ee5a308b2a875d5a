#pragma once

#include "UInputProperties.h"
#include "UVideoChoices.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

// A look at the video beside the dialog: the picture at a time, and the black bars around it.
// The encoder's arguments and the reading of what it writes; no process here (UPeekRun.h runs
// them).

// The pictures each bars probe looks at, and how many probes a part gets.
constexpr int kBarsProbePictures = 12;
constexpr int kBarsProbes = 5;

// The picture as the encoder's automatic rotation shows it, in its own pixels (the pixel shape
// not applied): the picture the bars are found in and a crop applies to. 0 x 0 without a
// picture.
QSize TurnedPictureSize(const TInputProperties &properties);

// The encoder's arguments that write the picture at seconds of input as a PNG file, fitted in
// maxWidth x maxHeight (display shape applied, never enlarged): an exact seek (-ss before -i),
// one picture, no sound, "-y" onto our own file only. videoStream: the input's picture stream
// by index (below 0: its first picture that is no cover). No picture is written when seconds
// lies at or past the video's end.
QStringList PictureAtArgs(const QString &convertExe, const QString &input, double seconds,
                          int maxWidth, int maxHeight, const QString &pngPath,
                          int videoStream = -1);

// The times the bars are looked for over the part start..end (end below 0: to duration): up to
// kBarsProbes points spread evenly over it, clear of its first and last second when it is longer
// than two; none when the part is unknown or empty.
QList<double> BarsProbeTimes(double start, double end, double duration);

// The arguments that look for black bars around one time: a seek, kBarsProbePictures pictures
// through cropdetect (rounded to 2, never reset, so its last answer holds every picture it saw),
// the null output. The detector's answers go to printPath, a file of ours: the encoder's own
// output repeats text of the input (its name, its programs' names), which must not be read as
// an answer.
QStringList BarsProbeArgs(const QString &convertExe, const QString &input, double seconds,
                          const QString &printPath, int videoStream = -1);

// The crop of the last picture in what the probe wrote to its print file (blocks of
// "frame:N pts:… pts_time:…" then "lavfi.cropdetect.w=640", "h", "x", "y"); none when no
// block is whole, or the last whole one makes no picture (an all black picture).
std::optional<TCrop> ParseCropPrint(const QByteArray &printed);

// The bars found over the probes of a picture of width x height (TurnedPictureSize): the
// smallest crop that holds every probe's picture (so that a dark scene does not cut the
// picture), grown to even sides and places. None when no probe gave one, or a probe lies
// outside the picture, or what remains is implausible (under a quarter of a side). A side whose
// bars are too thin to matter (under kThinBarsShare of it in all) is kept whole; none when both
// are.
constexpr double kThinBarsShare = 0.02;
std::optional<TCrop> BarsFound(const QList<TCrop> &probes, int width, int height);

// "Bandes noires : image gardée 640 × 360" / "Aucune bande noire trouvée."
QString BarsText(const std::optional<TCrop> &crop);
