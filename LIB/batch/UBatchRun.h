#pragma once

#include "UBatchRules.h"
#include "UJobProgress.h"
#include "UProgress.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The course of a batch: which video starts next, which run, how each ended, and what the bar,
// the status and the launcher show for the whole. No process and no widget: the queue starts a
// job for each video Start() hands it and reports its end here. A single video is a course of
// one. Several videos may run at once; they start in order and end in any order.
//
// Each video weighs its input's size in the whole (at least one byte), so that a long video
// moves the bar and the time left as much as it takes: phone videos of one batch have much the
// same rate, and their sizes are known before any is read.
//
// The calls without a video's index act on Current(), for a course run one video at a time.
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
    // One more video at the end, also while others run: the whole grows, so the share and the
    // bar go back to what is done of the larger whole, and the time left is estimated anew.
    void Append(const TBatchItem &item, qint64 inputBytes);

    int Count() const { return int(m_items.size()); }
    // The first video under way, from 0; when none runs, the next to start; Count() once every
    // video has ended.
    int Index() const;
    bool AtEnd() const { return Index() >= Count(); }
    const TBatchItem &Current() const { return m_items.at(Index()); }
    const QList<TBatchItem> &Items() const { return m_items; }
    // NotRun for the videos under way and those not started.
    VideoEnd End(int index) const;

    // A video waits to start.
    bool HasNext() const { return m_next < Count(); }
    // The next video is under way from now: its index (Count() when none waits).
    int Start();
    // The videos under way, in order.
    QList<int> UnderWay() const;
    bool Runs(int index) const { return m_states.value(index) == State::Running; }

    // A video ended: converted, or failed for reason (French, as the job says it). A video not
    // started yet counts as started; one that ended already stays as it ended.
    void Converted(int index);
    void Failed(int index, const QString &reason);
    void Converted() { Converted(Index()); }
    void Failed(const QString &reason) { Failed(Index(), reason); }

    // The video index under way is videoShare done (0..1): the bar and the share follow, never
    // back. EstimateTime then gives the time left over the whole after elapsedSeconds.
    void TakeShare(int index, double videoShare);
    void EstimateTime(double elapsedSeconds);
    // Both for Current().
    void TakeShare(double videoShare, double elapsedSeconds);
    int BarValue() const { return int(m_share * kBarSteps); }
    double Share() const { return m_share; }
    std::optional<double> TimeLeft() const { return m_timeLeft; }
    // One video under way: "Vidéo 2/3 · plage.mp4 · " then partLabel, the video's share and the
    // batch's time left ("passe 1/2 · 45 % · reste 1:20"); when the video's length is unknown
    // (its progress goes by size, no share), its own sizeStatus as the job shows it. Several
    // under way: which ones and the batch's time left ("Vidéos 2–3/8 · reste 1:20"), their own
    // progress being the bar's.
    QString StatusText(const QString &partLabel, std::optional<double> videoShare,
                       const QString &sizeStatus) const;

    int ConvertedCount() const { return m_converted; }
    int FailedCount() const { return int(m_failures.size()); }
    // The last video converted, empty before one: the preview plays it.
    QString LastOutput() const { return m_lastOutput; }
    // The notification's text: "3 vidéos converties", "2 vidéos converties, 1 en échec".
    QString EndText() const { return BatchEndText(m_converted, FailedCount()); }
    // The box after a batch with failures: the end text, then one "name : reason" line per
    // failure (the reason's first line), in the order they ended. Empty when none failed.
    QString FailureText() const;

private:
    enum class State { Waiting, Running, Converted, Failed };
    QList<TBatchItem> m_items;
    QList<qint64> m_weights;
    QList<State> m_states;
    QList<double> m_parts; // the weight done of each video under way
    qint64 m_total = 0;
    qint64 m_before = 0; // the weight of the videos ended
    int m_next = 0; // the next video to start
    int m_converted = 0;
    QStringList m_failures;
    QString m_lastOutput;
    double m_share = 0;
    std::optional<double> m_timeLeft;
    TTimeLeftEstimator m_estimator;
    bool Ends(int index);
    double DoneWeight() const;
};

// "Vidéos 2–3/8", "Vidéos 2, 4–5/8": the videos under way (indices from 0, in order) of count.
QString UnderWayText(const QList<int> &indices, int count);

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
// Several videos of a batch run (after TakeShare of each): the whole's bar and share, and which
// videos run with the time left. Once stopped, the status stays as the stop put it.
TCourseShow VideosRunningShow(const TBatchRun &run, bool stopped);

// A video a stop ended.
struct TStoppedVideo
{
    QString input;
    QString error; // its job's outcome text
    QString partialOutput; // its kept file, beside its output; empty when none was kept
};

// How a course ended, as the queue reports it once.
struct TCourseEnd
{
    bool batch = false; // shown as a batch
    TBatchRun run; // after a stop, the video under way is still Current()
    bool stopped = false; // the user stopped the video under way (or the window's closing)
    bool quiet = false; // the end is shown to nobody: the window is closing
    bool partialKept = false; // the last stopped video's file was kept, beside its output
    QString partialOutput; // where
    QString error; // the last job's outcome text; empty when it ended well or none ran
    QString output; // the last job's output
    QString note; // the last job's word besides its outcome (tracks left out), when it ended well
    QString damage; // the last job's end in place of "Terminé." when its source gave too little
    // When the stop found several videos under way: each one, in the order they ended (the
    // fields above are the last one's).
    QList<TStoppedVideo> stoppedVideos;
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
