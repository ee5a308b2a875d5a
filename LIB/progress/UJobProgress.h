#pragma once

#include "UEncoderLine.h"
#include "UProgress.h"

#include <QString>

#include <optional>

// What a job's progress bar, status line and launcher are to show, worked out from the encoder's
// lines. No widgets and no clock: the caller passes the job's elapsed time, so the same lines
// and times always give the same figures.
//
// The bar goes by time when the encoder has said the input's length ("Duration:" in its header)
// and each progress line says how far it is ("time="): kShareSteps steps for the whole. Otherwise
// it goes by size: the output's size against the input's, the maximum growing (by 10 KB past the
// output) when the output outgrows the input.
//
// A job may run the encoder several times (passes, or several videos): each run is a part of
// equal weight, and the share, bar, launcher and time left cover the whole job. A job of one
// part shows exactly what one run's figures say.
//
// The bar and the launcher never move back within a job: a part that starts below where the job
// has come (another try at a lower rate, a pass after one that went further) and a bar that goes
// from size to time hold them at the furthest point shown, as a fraction of the maximum, until
// the figures pass it. The status text and the share keep the run's own figures.
class TJobProgress
{
public:
    // The bar's steps when it shows a share.
    static constexpr int kShareSteps = 1000;

    // A new job of one part: everything of the last job is forgotten. The bar by size, from the
    // input's size in KB (clamped to 0..INT_MAX), at 0; no length known, no time left, no status
    // text, no launcher value.
    void Begin(qint64 inputSizeKB);
    // Part index (from 0) of count starts: a new encoder run, whose input is inputSizeKB. Its
    // length, converted time, size estimate, share and time left start over; the time-left
    // estimator goes on (the caller's elapsed time being the whole job's), and the status text
    // and launcher value stay as they were until the run's first progress line. The bar stands at
    // the part's start: by size at 0 for a job of one part, else at index / count of
    // kShareSteps, or further when the job's bar has been further (see above). count below 1
    // counts as 1; index is clamped to 0..count-1. Begin(size) is a fresh tracker's
    // BeginPart(0, 1, size).
    void BeginPart(int index, int count, qint64 inputSizeKB);

    // This part reads seconds of its input (a part of the video, which its header's length does
    // not say): the bar goes by it and the header's length is not taken. Below 0: the header's.
    void SetPartLength(double seconds)
    {
        if (seconds > 0)
            m_duration = seconds;
    }
    // A text put before the status of this part's progress lines ("passe 1/2"), empty for none.
    void SetPartLabel(const QString &label) { m_label = label; }
    QString PartLabel() const { return m_label; }

    // Takes one encoder line, with parsed = ParseEncoderLine(line, ...) and the seconds since
    // the job started. Until the length is known, a "Duration:" line gives it. A Progress line
    // updates the bar, the share and time left (by time only), the launcher value and the status
    // text (ProgressStatusText); other lines change nothing else. Returns true when the bar, the
    // status text or the launcher value changed.
    bool Take(const QString &line, const TEncoderLine &parsed, double elapsedSeconds);

    int BarMaximum() const { return m_barMaximum; }
    int BarValue() const { return m_barValue; }
    // Empty until the first progress line.
    QString StatusText() const { return m_status; }
    // The whole job's share done for the launcher, 0..1: by time, else by size; none until the
    // first progress line that says it (by size, not while the size maximum is 0).
    std::optional<double> LauncherValue() const { return m_launcher; }
    // The input's length in seconds, from this part's header; none while unknown.
    std::optional<double> Duration() const { return m_duration; }
    // Seconds of this part's input converted so far: the last progress line's time that was
    // known and not negative; none before one. Says how long a stopped job's output is.
    std::optional<double> ConvertedSeconds() const { return m_converted; }
    // The whole job's share done by time, 0..1, as of the last progress line; none when that
    // line went by size.
    std::optional<double> Share() const { return m_share; }
    // The estimated seconds left for the whole job, as of the last progress line; none while
    // the estimator is silent or the bar goes by size.
    std::optional<double> TimeLeft() const { return m_timeLeft; }

private:
    QString Labelled(const QString &status) const;
    bool TakeTimeOnly(const QString &line, double elapsedSeconds);
    // The share of the whole job when this part is partShare done.
    double Overall(double partShare) const;
    // Keeps the bar and the launcher at the furthest point this job has shown.
    void HoldFurthest();

    int m_part = 0;
    int m_parts = 1;
    int m_sizeMaximum = 0;
    int m_barMaximum = 0;
    int m_barValue = 0;
    // The furthest the bar and the launcher have been in this job.
    int m_heldValue = 0;
    int m_heldMaximum = 0;
    double m_heldLauncher = 0;
    QString m_status;
    QString m_label;
    std::optional<double> m_launcher;
    std::optional<double> m_duration;
    std::optional<double> m_converted;
    std::optional<double> m_share;
    std::optional<double> m_timeLeft;
    TTimeLeftEstimator m_estimator;
};
