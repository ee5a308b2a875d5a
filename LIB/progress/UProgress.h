#pragma once

#include <QString>

#include <optional>

// Progress of a job by time: what the encoder says of the input's length and of the time it has
// converted, the share done, the time left and the status text. No widgets here.

// The input's length in seconds, from the encoder's header line
// "  Duration: 00:03:00.00, start: 0.000000, bitrate: 12000 kb/s". Only a line whose trimmed text
// starts with "Duration:" counts; "Duration: N/A" (a stream without a known length) gives none.
// Hours have no upper bound ("27:46:40.00").
std::optional<double> ParseDurationLine(const QString &line);

// The converted time in seconds, from a progress line's "time=00:01:23.45" (the same field in
// FFmpeg 5's "size= 1024kB time=..." and 7's "size= 1024KiB time=... elapsed=..."). "time=N/A"
// gives none. A negative time ("time=-00:00:00.02", printed before the first frame of an input
// whose timestamps start below zero) gives none too: it says nothing of the work done, and none
// keeps the bar where it was instead of sending it back to the start.
std::optional<double> ParseProgressTime(const QString &line);

// time / duration clamped to [0, 1]; none when either is missing or the duration is not above 0.
std::optional<double> ShareDone(std::optional<double> time, std::optional<double> duration);

// Estimates the time left from the share done and the time the job has run.
//
// Silent until the figures mean something: the share must reach kMinShare and the job must have
// run kMinElapsed seconds; an estimate from the first frames (which include the encoder's start)
// is far off. Then each update takes the raw estimate elapsed × (1 − share) / share and:
//  - predicts the previous estimate counted down by the time gone since the last update;
//  - moves from that prediction a fifth of the way (kWeight) towards the raw estimate, so that a
//    jittery series gives a steady count-down;
//  - never rises above the previous estimate by more than kMaxRise of it (at least
//    kMinRiseSeconds), so that a slow passage lengthens the estimate gently;
//  - is never below 0; a share of 1 gives 0 at once.
class TTimeLeftEstimator
{
public:
    static constexpr double kMinShare = 0.03;
    static constexpr double kMinElapsed = 2.0;
    static constexpr double kWeight = 0.2;
    static constexpr double kMaxRise = 0.05;
    static constexpr double kMinRiseSeconds = 1.0;

    // Takes the latest share (0..1) and the seconds since the job started; returns the seconds
    // left, none while the estimate is not meaningful yet.
    std::optional<double> Update(double share, double elapsedSeconds);
    // The last estimate given, none before the first meaningful one.
    std::optional<double> Current() const { return m_estimate; }
    // Forgets everything, for the next job.
    void Reset();

private:
    std::optional<double> m_estimate;
    double m_lastElapsed = 0;
};

// Seconds as "m:ss" below an hour, "h:mm:ss" from an hour on; rounded to the nearest second,
// negative counts as 0.
QString FormatTimeLeft(double seconds);

// The status line during a job: "<sizeText> / <maximum>Kb", then " · 80 %" when the share is known
// (whole per cent, rounded down so that 100 % means done) and " · reste 0:04" when the time left
// is known.
// The same without a size, for a run that writes no file: "80 % · reste 0:04".
QString ShareStatusText(std::optional<double> share, std::optional<double> secondsLeft);

QString ProgressStatusText(const QString &sizeText, qint64 maximum, std::optional<double> share,
                           std::optional<double> secondsLeft);
