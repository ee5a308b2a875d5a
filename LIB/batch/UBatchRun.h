#pragma once

#include "UBatchRules.h"
#include "UJobProgress.h"
#include "UProgress.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The course of a batch, one video after another: which video is next, how each ended, and what
// the bar, the status and the launcher show for the whole. No process and no widget: the queue
// starts a job for Current() and reports its end here. A single video is a course of one.
//
// Each video weighs its input's size in the whole (at least one byte), so that a long video
// moves the bar and the time left as much as it takes: phone videos of one batch have much the
// same rate, and their sizes are known before any is read.
class TBatchRun
{
public:
    // How each video of the batch ended.
    enum class VideoEnd { NotRun, Converted, Failed };

    // The bar's steps for the whole batch.
    static constexpr int kBarSteps = 1000;

    // A new batch of items (their input sizes in bytes alongside, same order); everything of the
    // last one is forgotten.
    void Begin(const QList<TBatchItem> &items, const QList<qint64> &inputBytes);
    // One more video at the end, also while one runs: the whole grows, so the share and the bar
    // go back to what is done of the larger whole, and the time left is estimated anew.
    void Append(const TBatchItem &item, qint64 inputBytes);

    int Count() const { return int(m_items.size()); }
    // The video under way, from 0; Count() once every video has ended.
    int Index() const { return m_index; }
    bool AtEnd() const { return m_index >= Count(); }
    const TBatchItem &Current() const { return m_items.at(m_index); }
    const QList<TBatchItem> &Items() const { return m_items; }
    // NotRun for the video under way and those after it.
    VideoEnd End(int index) const { return m_ends.value(index, VideoEnd::NotRun); }

    // The current video ended: converted, or failed for reason (French, as the job says it).
    // The next one becomes current.
    void Converted();
    void Failed(const QString &reason);

    // The current video is videoShare done (0..1) after elapsedSeconds of the whole batch: the
    // bar, the share and the time left over the whole follow.
    void TakeShare(double videoShare, double elapsedSeconds);
    int BarValue() const { return int(m_share * kBarSteps); }
    double Share() const { return m_share; }
    std::optional<double> TimeLeft() const { return m_timeLeft; }
    // "Vidéo 2/3 · plage.mp4 · " then partLabel, the video's share and the batch's time left
    // ("passe 1/2 · 45 % · reste 1:20"); when the video's length is unknown (its progress goes by
    // size, no share), its own sizeStatus as the job shows it.
    QString StatusText(const QString &partLabel, std::optional<double> videoShare,
                       const QString &sizeStatus) const;

    int ConvertedCount() const { return m_converted; }
    int FailedCount() const { return int(m_failures.size()); }
    // The last video converted, empty before one: the preview plays it.
    QString LastOutput() const { return m_lastOutput; }
    // The notification's text: "3 vidéos converties", "2 vidéos converties, 1 en échec".
    QString EndText() const { return BatchEndText(m_converted, FailedCount()); }
    // The box after a batch with failures: the end text, then one "name : reason" line per
    // failure (the reason's first line). Empty when none failed.
    QString FailureText() const;

private:
    QList<TBatchItem> m_items;
    QList<qint64> m_weights;
    QList<VideoEnd> m_ends;
    qint64 m_total = 0;
    qint64 m_before = 0; // the weight of the videos ended
    int m_index = 0;
    int m_converted = 0;
    QStringList m_failures;
    QString m_lastOutput;
    double m_share = 0;
    double m_part = 0; // the weight done of the video under way
    std::optional<double> m_timeLeft;
    TTimeLeftEstimator m_estimator;
    void Next();
};

// What a job's progress says of its video's share done, 0..1: by time, else by the bar.
double VideoShare(const TJobProgress &progress);

// What the window paints while a course runs; a part left out stays as it is.
struct TCourseShow
{
    int barMaximum = 0;
    int barValue = 0;
    std::optional<QString> status;
    std::optional<double> launcher;
    friend bool operator==(const TCourseShow &, const TCourseShow &) = default;
};

// A batch has begun, before its first video starts: the whole's bar, empty.
TCourseShow BatchBegunShow();
// A video has started: for a single video "Conversion..." on an empty bar of its job's maximum;
// for a batch the whole's bar as it stands and "Vidéo 2/3 · plage.mp4".
TCourseShow VideoStartedShow(bool batch, const TBatchRun &run, int jobBarMaximum);
// A video runs (after TakeShare, for a batch): a single video shows its job's bar, status and
// launcher value; a batch the whole's bar and share, and the video's status within the batch's.
// Once stopped, the status stays as the stop put it.
TCourseShow VideoRunningShow(bool batch, const TBatchRun &run, const TJobProgress &progress,
                             bool stopped);

// How a course ended, as the queue reports it once.
struct TCourseEnd
{
    bool batch = false; // shown as a batch
    TBatchRun run; // after a stop, the video under way is still Current()
    bool stopped = false; // the user stopped the video under way (or the window's closing)
    bool quiet = false; // the end is shown to nobody: the window is closing
    bool partialKept = false; // the stopped video's file was kept, beside its output
    QString partialOutput; // where
    QString error; // the last job's outcome text; empty when it ended well or none ran
    QString output; // the last job's output
    QString note; // the last job's word besides its outcome (tracks left out), when it ended well
    QString damage; // the last job's end in place of "Terminé." when its source gave too little
};

// The desktop's notification of an end.
struct TEndNotice
{
    QString title;
    QString text;
    bool offersPlay = false; // "Voir la vidéo"
    friend bool operator==(const TEndNotice &, const TEndNotice &) = default;
};

// What the window shows once a course has ended.
struct TCourseOutcome
{
    QString report; // the box's text, empty for none; the window reports it (JobReported)
    bool showBox = false; // a report, and someone to show it to
    QString status;
    bool barFull = false; // else empty
    std::optional<TEndNotice> notice; // only while the user is in another window
    QString played; // what the preview plays afterwards
};
// outputBytes: the size of the last job's output now; windowActive: the user is in the window.
TCourseOutcome CourseOutcome(const TCourseEnd &end, qint64 outputBytes, bool windowActive);
