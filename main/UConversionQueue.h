#pragma once

#include "UBatchRun.h"
#include "UConversionJob.h"
#include "UInputReader.h"
#include "UJobChecks.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class QTimer;

// The videos of one course, converted one after another by one job: a single video is a course
// of one, a batch a course of several into one folder. The queue owns the job and the course
// (TBatchRun); the window paints what it reports and asks it to stop.
//
// It reports what to paint (ProgressChanged, at most every kPaintIntervalMs while a video runs,
// and at each video's start), each video's end (VideoFinished) and, once, the end of the whole
// course (Finished). A stop ends the course with the video under way. More videos may be
// appended while a course runs; they are checked when their turn comes.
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
    const TConversionJob &Job() const { return m_job; }
    // The course under way, or the last one (its counts stay after its end).
    const TBatchRun &Batch() const { return m_run; }
    // What the window paints now.
    const TCourseShow &Shown() const { return m_shown; }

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
    // One more video at the course's end, checked when its turn comes; false when no course
    // runs.
    bool Append(const TBatchItem &item, qint64 inputBytes);

    // The user's stop, or the window's closing (quietly): the video under way is stopped and
    // the course ends with it.
    void Stop(bool quiet = false);
    // The program ends at once: the job is abandoned, nothing is reported. Safe at any time.
    void Abandon();

signals:
    // Shown() changed.
    void ProgressChanged();
    // A stop was asked and the encoder has been told.
    void Stopping();
    // A video's job has ended; the course goes on, or ends right after.
    void VideoFinished(const TJobReport &report);
    // The course has ended; IsActive() is false already.
    void Finished(const TCourseEnd &end);

private:
    void Begin(const TJobSpec &base, const QString &folder);
    QString Launch(const TJobCheck &video, std::optional<TInputReading> reading);
    void StartNext(const TJobReport &last);
    void OnJobProgress();
    void TakeProgress();
    void OnJobFinished(const TJobReport &report);
    void End(const TJobReport &last);
    void Show(const TCourseShow &shown);

    TConversionJob m_job;
    TBatchRun m_run;
    TJobSpec m_base;
    QString m_folder; // where a relative output of a video checked here goes
    QElapsedTimer m_clock; // the whole course's
    // The latest progress is taken at most every kPaintIntervalMs: m_paint waits for the rest.
    QTimer *m_paint;
    QElapsedTimer m_taken;
    TCourseShow m_shown;
    bool m_batch = false;
    bool m_active = false;
};
