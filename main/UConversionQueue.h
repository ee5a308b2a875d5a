#pragma once

#include "UBatchRun.h"
#include "UConversionJob.h"
#include "UInputReader.h"
#include "UJobChecks.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QTimer;

// The videos of one course: a single video is a course of one, a batch a course of several into
// one folder, converted by as many jobs at once as the machine serves (EncodesAtOnce), each
// video's job started as one ends. A single video's course, grown by Append, runs one video
// after another. The queue owns the jobs and the course (TBatchRun); the window
// paints what it reports and asks it to stop.
//
// It reports what to paint (ProgressChanged, at most every kPaintIntervalMs while videos run,
// and at each video's start), each video's end (VideoFinished) and, once, the end of the whole
// course (Finished). A stop stops every video under way, and the course ends once they all have
// ended. More videos may be appended while a course runs; they are checked when their turn
// comes.
class TConversionQueue : public QObject
{
    Q_OBJECT
public:
    // The latest progress is on screen within this time; painting more often shows nothing more.
    static constexpr int kPaintIntervalMs = 50;

    explicit TConversionQueue(QObject *parent = nullptr);
    ~TConversionQueue() override;

    // From a start until Finished.
    bool IsActive() const { return m_active; }
    // The course is shown as a batch: chosen as several videos, or grown to several.
    bool IsBatch() const { return m_batch || m_run.Count() > 1; }
    // The job of the first video under way; when none runs, the one that ended last.
    const TConversionJob &Job() const { return *m_jobs.at(m_lead).job; }
    // The jobs of the videos under way, in the videos' order.
    QList<const TConversionJob *> RunningJobs() const;
    // A stop was asked of the course under way (the user's, or the window's closing): every
    // job under way was told, and no more start.
    bool IsStopping() const { return m_active && m_stopping; }
    // The course under way, or the last one (its counts stay after its end).
    const TBatchRun &Batch() const { return m_run; }
    // What the window paints now.
    const TCourseShow &Shown() const { return m_shown; }

    // The most encodes at once for the batches; 0, the default: as many as EncodesAtOnce gives
    // for the machine and the format.
    void SetMostAtOnce(int count) { m_mostAtOnce = count; }

    // One video, checked by the caller, with base's settings and tools; reading, what the
    // window read of an input, spares the job a read when it still holds for it. Returns the
    // job's refusal, and the queue stays idle; else empty, and Finished will come.
    QString StartVideo(const TJobCheck &video, const TJobSpec &base,
                       std::optional<TInputReading> reading);
    // A batch: items into folder (their inputs' sizes in bytes alongside), each checked with
    // CheckJob as it starts; a video that cannot start (refused, or a run-time error as its job
    // starts) is a failure of the batch. Finished will come, at once when no video can start.
    void StartBatch(const QList<TBatchItem> &items, const QList<qint64> &inputBytes,
                    const QString &folder, const TJobSpec &base);
    // One more video at the course's end, checked when its turn comes (in a batch, at once when
    // a job is free); false when no course runs.
    bool Append(const TBatchItem &item, qint64 inputBytes);

    // The user's stop, or the window's closing (quietly): every video under way is stopped and
    // the course ends once they have all ended; no other video starts.
    void Stop(bool quiet = false);
    // The program ends at once: the jobs are abandoned, nothing is reported. Safe at any time.
    void Abandon();

signals:
    // Shown() changed.
    void ProgressChanged();
    // A stop was asked and the encoders have been told (once for each stop).
    void Stopping();
    // A video's job has ended; the course goes on, or ends right after.
    void VideoFinished(const TJobReport &report);
    // The course has ended; IsActive() is false already.
    void Finished(const TCourseEnd &end);

private:
    // A job and the video it runs (-1 when idle).
    struct TSlot
    {
        std::unique_ptr<TConversionJob> job;
        int video = -1;
    };
    void Begin(const TJobSpec &base, const QString &folder);
    int MostAtOnce() const;
    int FreeSlot();
    QString Launch(int slot, int video, const TJobCheck &check,
                   std::optional<TInputReading> reading);
    void StartMore();
    void OnJobProgress();
    void TakeProgress();
    void OnJobFinished(int slot, const TJobReport &report);
    void EndIfDone();
    void Show(const TCourseShow &shown);
    void FollowLead();

    std::vector<TSlot> m_jobs; // never fewer than one; the first is the single video's
    size_t m_lead = 0; // Job()
    TBatchRun m_run;
    TJobSpec m_base;
    QString m_folder; // where a relative output of a video checked here goes
    QElapsedTimer m_clock; // the whole course's
    // The latest progress is taken at most every kPaintIntervalMs: m_paint waits for the rest.
    QTimer *m_paint;
    QElapsedTimer m_taken;
    TCourseShow m_shown;
    TJobReport m_last; // the report of the job that ended last in this course
    QList<TStoppedVideo> m_stopped; // the videos a stop ended, in the order they ended
    std::optional<TJobReport> m_lastStopped;
    int m_mostAtOnce = 0;
    bool m_batch = false;
    bool m_active = false;
    bool m_stopping = false;
    bool m_stoppingSaid = false;
    bool m_quiet = false;
};
