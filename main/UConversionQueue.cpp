#include "UConversionQueue.h"

#include "UJobProgress.h"
#include "UMemory.h"
#include "UParallel.h"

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
    FreeSlot();
}

TConversionQueue::~TConversionQueue() = default;

// A slot whose job is idle, made when every one is busy.
int TConversionQueue::FreeSlot()
{
    for (size_t i = 0; i < m_jobs.size(); ++i)
        if (m_jobs[i].video < 0 && !m_jobs[i].job->IsActive())
            return int(i);
    const int index = int(m_jobs.size());
    TConversionJob *job
        = m_jobs.emplace_back(TSlot { std::make_unique<TConversionJob>() }).job.get();
    connect(job, &TConversionJob::ProgressChanged, this, &TConversionQueue::OnJobProgress);
    connect(job, &TConversionJob::Stopping, this, [this] {
        // Every job says it; the window hears it once for the stop.
        if (!m_stoppingSaid) {
            m_stoppingSaid = true;
            emit Stopping();
        }
    });
    connect(job, &TConversionJob::Finished, this,
            [this, index](const TJobReport &report) { OnJobFinished(index, report); });
    return index;
}

QList<const TConversionJob *> TConversionQueue::RunningJobs() const
{
    QList<const TConversionJob *> jobs;
    for (const int video : m_run.UnderWay())
        for (const TSlot &slot : m_jobs)
            if (slot.video == video)
                jobs << slot.job.get();
    return jobs;
}

void TConversionQueue::Begin(const TJobSpec &base, const QString &folder)
{
    m_base = base;
    m_folder = folder;
    m_last = TJobReport();
    m_stopped.clear();
    m_lastStopped.reset();
    m_stopping = false;
    m_stoppingSaid = false;
    m_quiet = false;
    m_clock.start();
}

namespace {

// The pixels of the settings' box, which every picture of the batch fits in.
qint64 BoxPixels(const TConversionSettings &settings)
{
    return std::min<qint64>(qint64(settings.Width) * settings.Height, k4KPixels);
}

} // namespace

int TConversionQueue::MostAtOnce() const
{
    // A single video's course grows by videos handed over during it, which go after it.
    if (!m_batch)
        return 1;
    if (m_mostAtOnce > 0)
        return m_mostAtOnce;
    return EncodesAtOnce(m_base.settings.Format, UsableCores(), PhysicalMemoryBytes(),
                         m_run.Count(), BoxPixels(m_base.settings));
}

QString TConversionQueue::StartVideo(const TJobCheck &video, const TJobSpec &base,
                                     std::optional<TInputReading> reading)
{
    const QList<TBatchItem> items { { video.input, video.output, false } };
    const QList<qint64> sizes { QFileInfo(video.input).size() };
    m_run.Begin(items, sizes);
    m_batch = false;
    Begin(base, QFileInfo(video.output).absolutePath());
    m_active = true;
    const QString refused = Launch(0, m_run.Start(), video, std::move(reading));
    m_active = refused.isEmpty();
    if (!m_active)
        m_run.Begin(items, sizes); // nothing ran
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
    StartMore();
}

bool TConversionQueue::Append(const TBatchItem &item, qint64 inputBytes)
{
    if (!m_active)
        return false;
    m_run.Append(item, inputBytes);
    StartMore();
    return true;
}

// Starts slot's job on video; its refusal, if any.
QString TConversionQueue::Launch(int slot, int video, const TJobCheck &check,
                                 std::optional<TInputReading> reading)
{
    TJobSpec spec = m_base;
    spec.input = check.input;
    spec.output = check.output;
    spec.reading = std::move(reading);
    // A video's own choices (its part, its bars) are the single video's: a video appended to
    // its course, or a batch's, takes only the rules.
    if (m_batch || video > 0)
        spec.choices = TVideoChoices();
    // Encodes at once share the memory's room: each is held to its share.
    if (const int atOnce = MostAtOnce(); atOnce > 1 && spec.memoryBytes == 0)
        spec.memoryBytes = SharedMemoryBound(m_base.settings.Format, PhysicalMemoryBytes(), atOnce);
    TSlot &place = m_jobs.at(size_t(slot));
    place.video = video;
    if (QString refused = place.job->Start(spec); !refused.isEmpty()) {
        place.video = -1;
        return refused;
    }
    FollowLead();
    m_taken.invalidate(); // the video's first progress is shown at once
    Show(VideoStartedShow(IsBatch(), m_run, place.job->Progress().BarMaximum()));
    return QString();
}

// The next videos, while jobs are free and no stop was asked; one that cannot start fails and
// the next takes its turn. The course's end once nothing runs and nothing more may start.
void TConversionQueue::StartMore()
{
    while (m_active && !m_stopping && m_run.HasNext() && m_run.UnderWay().size() < MostAtOnce()) {
        const int video = m_run.Start();
        TJobRequest request;
        request.inputText = m_run.Items().at(video).input;
        request.outputText = m_run.Items().at(video).output;
        request.inputFolder = QDir::currentPath();
        request.outputFolder = m_folder;
        request.settings = m_base.settings;
        const TJobCheck check = CheckJob(request);
        QString refused = check.refusal;
        if (refused.isEmpty()) {
            const int slot = FreeSlot();
            try {
                refused = Launch(slot, video, check, std::nullopt);
            } catch (const std::exception &e) {
                // A failure of the system as this video starts (its journal cannot be written,
                // its input went meanwhile) fails this video only: the course goes on, and ends
                // with its report, never active without a job.
                m_jobs.at(size_t(slot)).job->Abandon();
                m_jobs.at(size_t(slot)).video = -1;
                refused = QString::fromUtf8(e.what());
            }
        }
        if (!refused.isEmpty())
            m_run.Failed(video, refused);
    }
    EndIfDone();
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
    const QList<const TConversionJob *> jobs = RunningJobs();
    QList<const TConversionJob *> active;
    for (const TConversionJob *job : jobs)
        if (job->IsActive())
            active << job;
    if (active.isEmpty())
        return;
    if (IsBatch()) {
        for (const TSlot &slot : m_jobs)
            if (slot.video >= 0 && slot.job->IsActive())
                m_run.TakeShare(slot.video, VideoShare(slot.job->Progress()));
        m_run.EstimateTime(m_clock.elapsed() / 1000.0);
    }
    m_taken.start();
    if (jobs.size() == 1)
        Show(VideoRunningShow(IsBatch(), m_run, active.front()->Progress(),
                              active.front()->WasStopped()));
    else
        Show(VideosRunningShow(m_run, m_stopping));
}

void TConversionQueue::OnJobFinished(int slot, const TJobReport &finished)
{
    // The job's own report, which its next start empties.
    const TJobReport report = finished;
    TSlot &place = m_jobs.at(size_t(slot));
    const int video = place.video;
    place.video = -1;
    m_lead = size_t(slot);
    FollowLead();
    if (RunningJobs().isEmpty())
        m_paint->stop();
    emit VideoFinished(report);
    if (!m_active || video < 0) // abandoned meanwhile
        return;
    m_last = report;
    if (report.stopped) {
        // The stopped video stays under way in the course, as it was when the stop came.
        m_stopped << TStoppedVideo { m_run.Items().at(video).input, report.error,
                                     report.partialKept ? report.partialOutput : QString() };
        m_lastStopped = report;
        m_stopping = true; // nothing more starts
    } else if (report.error.isEmpty()) {
        m_run.Converted(video);
    } else {
        m_run.Failed(video, report.error);
    }
    StartMore();
}

void TConversionQueue::EndIfDone()
{
    if (!m_active)
        return;
    for (const TSlot &slot : m_jobs)
        if (slot.video >= 0)
            return;
    if (!m_stopping && m_run.HasNext())
        return;
    m_active = false;
    m_paint->stop();
    const TJobReport &last = m_lastStopped ? *m_lastStopped : m_last;
    TCourseEnd end;
    end.batch = IsBatch();
    end.run = m_run;
    // A stop that found every video ending on its own still left the rest unrun.
    const bool leftUnrun = m_stopping && m_run.HasNext();
    end.stopped = last.stopped || leftUnrun;
    end.quiet = last.stopped ? last.quiet : end.stopped && m_quiet;
    end.partialKept = last.partialKept;
    end.partialOutput = last.partialOutput;
    end.error = last.stopped || !leftUnrun ? last.error : QStringLiteral("Arrêt par utilisateur");
    end.output = last.output;
    end.note = last.note;
    end.damage = last.damage;
    end.stoppedVideos = m_stopped;
    emit Finished(end);
}

void TConversionQueue::Stop(bool quiet)
{
    if (!m_active)
        return;
    m_stopping = true;
    m_quiet = m_quiet || quiet;
    for (const TSlot &slot : m_jobs)
        if (slot.video >= 0 && slot.job->IsActive())
            slot.job->Stop(quiet);
}

void TConversionQueue::Abandon()
{
    m_paint->stop();
    m_active = false;
    for (TSlot &slot : m_jobs) {
        slot.video = -1;
        slot.job->Abandon();
    }
}

// Job() follows the first video under way.
void TConversionQueue::FollowLead()
{
    const QList<int> running = m_run.UnderWay();
    for (const int video : running)
        for (size_t i = 0; i < m_jobs.size(); ++i)
            if (m_jobs[i].video == video) {
                m_lead = i;
                return;
            }
}

void TConversionQueue::Show(const TCourseShow &shown)
{
    m_shown = shown;
    emit ProgressChanged();
}
