#include "UConversionQueue.h"

#include "UJobProgress.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <exception>

TConversionQueue::TConversionQueue(QObject *parent)
    : QObject(parent)
    , m_paint(new QTimer(this))
{
    m_paint->setSingleShot(true);
    connect(m_paint, &QTimer::timeout, this, &TConversionQueue::TakeProgress);
    connect(&m_job, &TConversionJob::ProgressChanged, this, &TConversionQueue::OnJobProgress);
    connect(&m_job, &TConversionJob::Stopping, this, &TConversionQueue::Stopping);
    connect(&m_job, &TConversionJob::Finished, this, &TConversionQueue::OnJobFinished);
}

TConversionQueue::~TConversionQueue() = default;

void TConversionQueue::Begin(const TJobSpec &base, const QString &folder)
{
    m_base = base;
    m_folder = folder;
    m_clock.start();
}

QString TConversionQueue::StartVideo(const TJobCheck &video, const TJobSpec &base,
                                     std::optional<TInputReading> reading)
{
    m_run.Begin({ { video.input, video.output, false } }, { QFileInfo(video.input).size() });
    m_batch = false;
    Begin(base, QFileInfo(video.output).absolutePath());
    m_active = true;
    const QString refused = Launch(video, std::move(reading));
    m_active = refused.isEmpty();
    return refused;
}

void TConversionQueue::StartBatch(const QList<TBatchItem> &items, const QList<qint64> &inputBytes,
                                  const QString &folder, const TJobSpec &base)
{
    m_run.Begin(items, inputBytes);
    m_batch = true;
    Begin(base, folder);
    m_active = true;
    Show(BatchBegunShow());
    StartNext(TJobReport());
}

bool TConversionQueue::Append(const TBatchItem &item, qint64 inputBytes)
{
    if (!m_active)
        return false;
    m_run.Append(item, inputBytes);
    return true;
}

// Starts the job on the current video; its refusal, if any.
QString TConversionQueue::Launch(const TJobCheck &video, std::optional<TInputReading> reading)
{
    TJobSpec spec = m_base;
    spec.input = video.input;
    spec.output = video.output;
    spec.reading = std::move(reading);
    if (QString refused = m_job.Start(spec); !refused.isEmpty())
        return refused;
    m_taken.invalidate(); // the video's first progress is shown at once
    Show(VideoStartedShow(IsBatch(), m_run, m_job.Progress().BarMaximum()));
    return QString();
}

// The current video, or the next one's when it cannot start; the course's end, with the last
// job's report, after the last video.
void TConversionQueue::StartNext(const TJobReport &last)
{
    while (!m_run.AtEnd()) {
        TJobRequest request;
        request.inputText = m_run.Current().input;
        request.outputText = m_run.Current().output;
        request.inputFolder = QDir::currentPath();
        request.outputFolder = m_folder;
        request.settings = m_base.settings;
        const TJobCheck check = CheckJob(request);
        QString refused = check.refusal;
        if (refused.isEmpty()) {
            try {
                refused = Launch(check, std::nullopt);
            } catch (const std::exception &e) {
                // A failure of the system as this video starts (its journal cannot be written,
                // its input went meanwhile) fails this video only: the course goes on, and ends
                // with its report, never active without a job.
                m_job.Abandon();
                refused = QString::fromUtf8(e.what());
            }
        }
        if (refused.isEmpty())
            return;
        m_run.Failed(refused);
    }
    End(last);
}

// The latest progress is taken now, or when kPaintIntervalMs have passed since the last time.
void TConversionQueue::OnJobProgress()
{
    const qint64 since = m_taken.isValid() ? m_taken.elapsed() : kPaintIntervalMs;
    if (since >= kPaintIntervalMs)
        TakeProgress();
    else if (!m_paint->isActive())
        m_paint->start(int(kPaintIntervalMs - since));
}

void TConversionQueue::TakeProgress()
{
    m_paint->stop();
    if (!m_job.IsActive())
        return;
    const TJobProgress &progress = m_job.Progress();
    if (IsBatch())
        m_run.TakeShare(VideoShare(progress), m_clock.elapsed() / 1000.0);
    m_taken.start();
    Show(VideoRunningShow(IsBatch(), m_run, progress, m_job.WasStopped()));
}

void TConversionQueue::OnJobFinished(const TJobReport &finished)
{
    // The job's own report, which its next start empties.
    const TJobReport report = finished;
    m_paint->stop();
    emit VideoFinished(report);
    if (!m_active) // abandoned meanwhile
        return;
    if (report.stopped) {
        End(report);
        return;
    }
    if (report.error.isEmpty())
        m_run.Converted();
    else
        m_run.Failed(report.error);
    StartNext(report);
}

void TConversionQueue::End(const TJobReport &last)
{
    m_active = false;
    TCourseEnd end;
    end.batch = IsBatch();
    end.run = m_run;
    end.stopped = last.stopped;
    end.quiet = last.quiet;
    end.partialKept = last.partialKept;
    end.partialOutput = last.partialOutput;
    end.error = last.error;
    end.output = last.output;
    end.note = last.note;
    end.damage = last.damage;
    emit Finished(end);
}

void TConversionQueue::Stop(bool quiet)
{
    if (m_job.IsActive())
        m_job.Stop(quiet);
}

void TConversionQueue::Abandon()
{
    m_paint->stop();
    m_active = false;
    m_job.Abandon();
}

void TConversionQueue::Show(const TCourseShow &shown)
{
    m_shown = shown;
    emit ProgressChanged();
}
