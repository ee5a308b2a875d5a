/*
 * Follows a batch from its first video to its last, then turns its state into what the window
 * shows. Each video goes from waiting to running to converted or failed; m_next separates those
 * started from those still waiting, and the share is the weight done over the total weight. Job
 * progress enters through TakeShare, which must come before EstimateTime because the estimate
 * reads the share. The free functions below change no course: they build the bar, status, box and
 * notification from it, with separate rules for a single video and a batch.
 */
#include "UBatchRun.h"

#include "UPathRules.h"
#include "URatePlan.h"

#include <algorithm>

void TBatchRun::Begin(const QList<TBatchItem> &items, const QList<qint64> &inputBytes)
{
    *this = TBatchRun();
    // A size missing from inputBytes reads as 0 here, which Append raises to a weight of 1.
    for (qsizetype i = 0; i < items.size(); ++i)
        Append(items[i], inputBytes.value(i));
    m_share = 0;
}

void TBatchRun::Append(const TBatchItem &item, qint64 inputBytes)
{
    // With at least 1 per video, the total is above zero once a video is in, so the divisions by
    // m_total hold even for empty files.
    const qint64 weight = std::max<qint64>(1, inputBytes);
    m_items << item;
    m_weights << weight;
    m_states << State::Waiting;
    m_parts << 0.0;
    m_total += weight;
    // Assigned without std::max, unlike the other updates, because here the share has to drop: 300
    // done of 400 is 0.75, and after a video of 200 is added it is 300 of 600, or 0.5.
    m_share = DoneWeight() / double(m_total);
    // The estimate was of a smaller whole: counted down from it, it would rise only slowly.
    m_estimator.Reset();
    m_timeLeft.reset();
}

int TBatchRun::Index() const
{
    // Videos from m_next on are all waiting, so the search can stop there. Earlier ones may have
    // ended out of order, which is why the first running one is looked for.
    for (int i = 0; i < m_next; ++i)
        if (m_states.at(i) == State::Running)
            return i;
    return m_next;
}

TBatchRun::VideoEnd TBatchRun::End(int index) const
{
    // An index out of range falls back to Waiting and so reads as NotRun.
    switch (m_states.value(index, State::Waiting)) {
    case State::Converted:
        return VideoEnd::Converted;
    case State::Failed:
        return VideoEnd::Failed;
    default:
        return VideoEnd::NotRun;
    }
}

int TBatchRun::Start()
{
    if (!HasNext())
        return Count();
    m_states[m_next] = State::Running;
    return m_next++;
}

QList<int> TBatchRun::UnderWay() const
{
    QList<int> indices;
    for (int i = 0; i < m_next; ++i)
        if (m_states.at(i) == State::Running)
            indices << i;
    return indices;
}

double TBatchRun::DoneWeight() const
{
    // Ended videos count through m_before at full weight, running ones through the part they have
    // reported.
    double done = double(m_before);
    for (int i = 0; i < m_next; ++i)
        if (m_states.at(i) == State::Running)
            done += m_parts.at(i);
    return done;
}

// The video index leaves the course's videos under way; false when it cannot (out of range,
// or ended already). Videos start in order: one not started yet starts the ones before it.
bool TBatchRun::Ends(int index)
{
    if (index < 0 || index >= Count())
        return false;
    // Ends because index is below Count() and each Start() moves m_next on by one.
    while (m_next <= index)
        Start();
    if (m_states.at(index) != State::Running)
        return false;
    // A failed video adds its full weight too, so the share reaches 1 once all have ended,
    // whatever their results.
    m_before += m_weights.at(index);
    // The state is still Running when DoneWeight() is called just below. Without this reset, a
    // video of weight 100 that had reported 60 would count as 160.
    m_parts[index] = 0;
    m_share = std::max(m_share, DoneWeight() / double(m_total));
    return true;
}

void TBatchRun::Converted(int index)
{
    if (!Ends(index))
        return;
    ++m_converted;
    m_states[index] = State::Converted;
    m_lastOutput = m_items.at(index).output;
}

void TBatchRun::Failed(int index, const QString &reason)
{
    if (!Ends(index))
        return;
    m_states[index] = State::Failed;
    // Both texts go into one arg() call, so a "%1" or "%2" inside a file name is not taken for a
    // placeholder.
    m_failures << QStringLiteral("%1 : %2").arg(FileNamePart(m_items.at(index).input),
                                                reason.section(QLatin1Char('\n'), 0, 0));
}

void TBatchRun::TakeShare(int index, double videoShare)
{
    // Late progress from a video that has ended is dropped here; its weight is already in
    // m_before.
    if (!Runs(index) || m_total <= 0)
        return;
    // Never back: a video that starts over (a second pass, another try) does not undo the bar.
    m_parts[index] = std::max(m_parts.at(index),
                              std::clamp(videoShare, 0.0, 1.0) * double(m_weights.at(index)));
    m_share = std::max(m_share, DoneWeight() / double(m_total));
}

void TBatchRun::EstimateTime(double elapsedSeconds)
{
    if (AtEnd())
        return;
    m_timeLeft = m_estimator.Update(m_share, elapsedSeconds);
}

void TBatchRun::TakeShare(double videoShare, double elapsedSeconds)
{
    if (AtEnd())
        return;
    // Read before Start(): when nothing runs, Index() is m_next, the very video Start() then puts
    // under way, so the index stays right for the call below.
    const int index = Index();
    if (!Runs(index))
        Start();
    TakeShare(index, videoShare);
    EstimateTime(elapsedSeconds);
}

QString TBatchRun::StatusText(const QString &partLabel, std::optional<double> videoShare,
                              const QString &sizeStatus) const
{
    // Current() would read past the end of the list once every video has ended.
    if (AtEnd())
        return QString();
    if (const QList<int> running = UnderWay(); running.size() > 1)
        return UnderWayText(running, Count())
            + (m_timeLeft ? QStringLiteral(" · ") + ShareStatusText(std::nullopt, m_timeLeft)
                          : QString());
    // Without a share there is no percentage to show, so the job's own text stands in and the
    // batch's time left is not added.
    if (!videoShare)
        return BatchStatusText(Index(), Count(), Current().input, sizeStatus);
    QString status = ShareStatusText(videoShare, m_timeLeft);
    if (!partLabel.isEmpty())
        status = partLabel + QStringLiteral(" · ") + status;
    return BatchStatusText(Index(), Count(), Current().input, status);
}

QString UnderWayText(const QList<int> &indices, int count)
{
    // Runs of following videos are written as a span: starts in order make them the rule.
    QStringList spans;
    // Each turn writes one span and jumps past it: indices 0, 1, 2, 5 give "1–3", then "6".
    for (qsizetype i = 0; i < indices.size();) {
        qsizetype last = i;
        while (last + 1 < indices.size() && indices[last + 1] == indices[last] + 1)
            ++last;
        spans << (last == i ? QString::number(indices[i] + 1)
                            : QStringLiteral("%1–%2").arg(indices[i] + 1).arg(indices[last] + 1));
        i = last + 1;
    }
    return QStringLiteral("%1 %2/%3")
        .arg(indices.size() > 1 ? QStringLiteral("Vidéos") : QStringLiteral("Vidéo"),
             spans.join(QStringLiteral(", ")))
        .arg(count);
}

QString TBatchRun::FailureText() const
{
    if (m_failures.isEmpty())
        return QString();
    return EndText() + QStringLiteral(" :\n") + m_failures.join(QLatin1Char('\n'));
}

double VideoShare(const TJobProgress &progress)
{
    // A job that knows no share falls back on its bar, and a maximum of 0 counts as nothing done,
    // which avoids dividing by zero.
    if (const std::optional<double> share = progress.Share())
        return *share;
    return progress.BarMaximum() > 0 ? double(progress.BarValue()) / progress.BarMaximum() : 0.0;
}

TCourseShow BatchBegunShow()
{
    // The empty status and launcher leave on screen what was there before.
    return { TBatchRun::kBarSteps, 0, std::nullopt, std::nullopt };
}

TCourseShow VideoStartedShow(bool batch, const TBatchRun &run, int jobBarMaximum)
{
    if (!batch)
        return { jobBarMaximum, 0, QStringLiteral("Conversion..."), std::nullopt };
    return { TBatchRun::kBarSteps, run.BarValue(),
             run.StatusText(QString(), std::nullopt, QString()), std::nullopt };
}

TCourseShow VideoRunningShow(bool batch, const TBatchRun &run, const TJobProgress &progress,
                             bool stopped)
{
    // While the encoder finishes its file after a stop, the status says so.
    const bool says = !stopped && !progress.StatusText().isEmpty();
    if (!batch)
        return { progress.BarMaximum(), progress.BarValue(),
                 says ? std::optional(progress.StatusText()) : std::nullopt,
                 progress.LauncherValue() };
    // The job's text is passed as the size status, so StatusText uses it only when the share is
    // unknown or leaves it aside when several videos run.
    const std::optional<QString> status = says
        ? std::optional(
            run.StatusText(progress.PartLabel(), progress.Share(), progress.StatusText()))
        : std::nullopt;
    // A stop freezes only the status: the bar and the launcher keep following the course.
    return { TBatchRun::kBarSteps, run.BarValue(), status, run.Share() };
}

TCourseShow VideosRunningShow(const TBatchRun &run, bool stopped)
{
    const std::optional<QString> status = stopped
        ? std::nullopt
        : std::optional(run.StatusText(QString(), std::nullopt, QString()));
    return { TBatchRun::kBarSteps, run.BarValue(), status, run.Share() };
}

namespace {

TEndNotice PlayNotice(const QString &text)
{
    return { QStringLiteral("Conversion terminée"), text, true };
}

TEndNotice FailureNotice(const QString &text)
{
    return { QStringLiteral("Échec de la conversion"), text, false };
}

TCourseOutcome VideoOutcome(const TCourseEnd &end, qint64 outputBytes, bool windowActive)
{
    TCourseOutcome outcome;
    // Set even for a quiet end: only the box is held back, and the report stays available to the
    // caller.
    outcome.report = end.error;
    // A job ended by closing the window shows nothing: the program ends.
    outcome.showBox = !end.error.isEmpty() && !end.quiet;
    outcome.barFull = end.error.isEmpty();
    outcome.status = !end.error.isEmpty() ? QStringLiteral("Prêt.")
        : end.damage.isEmpty()            ? DoneStatusText(outputBytes)
                                          : DoneStatusText(outputBytes, end.damage);
    if (end.error.isEmpty() && !end.note.isEmpty())
        outcome.status += QLatin1Char(' ') + end.note;
    // A stop raises no notification, since it was the user's own act; nor does an end seen in the
    // active window.
    if (!end.quiet && !end.stopped && !windowActive)
        outcome.notice
            = end.error.isEmpty() ? PlayNotice(FileNamePart(end.output)) : FailureNotice(end.error);
    outcome.played = end.stopped && end.partialKept ? end.partialOutput : end.output;
    return outcome;
}

// What a stop did: the stopped job's text; for several videos, each one's by its name, on one
// line.
QString StoppedText(const TCourseEnd &end)
{
    // With one stopped video, or none, the last job's text says everything.
    if (end.stoppedVideos.size() <= 1)
        return end.error;
    QStringList lines {
        QStringLiteral("Arrêt par utilisateur : %1 vidéos arrêtées.").arg(end.stoppedVideos.size())
    };
    const QString stop = QStringLiteral("Arrêt par utilisateur");
    for (const TStoppedVideo &video : end.stoppedVideos) {
        QStringList said = video.error.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // "Arrêt par utilisateur" is dropped only when more lines follow; a video with nothing
        // else to say keeps it, so its name is not left without a text.
        if (said.size() > 1 && said.front() == stop) // said once above
            said.removeFirst();
        lines << FileNamePart(video.input) + QStringLiteral(" : ") + said.join(QLatin1Char(' '));
    }
    return lines.join(QLatin1Char('\n'));
}

TCourseOutcome BatchOutcome(const TCourseEnd &end, bool windowActive)
{
    const TBatchRun &run = end.run;
    TCourseOutcome outcome;
    // After a stop, the box also says how the ended videos fared: the list of failures when there
    // are some, otherwise the count converted.
    if (end.stopped)
        outcome.report = StoppedText(end) + QLatin1Char('\n')
            + (run.FailedCount() > 0 ? run.FailureText() : run.EndText() + QLatin1Char('.'));
    else
        outcome.report = run.FailureText();
    const bool quiet = end.stopped && end.quiet;
    outcome.showBox = !outcome.report.isEmpty() && !quiet;
    // Full even when some videos failed: the bar tells that the course ran to its end, not that it
    // succeeded.
    outcome.barFull = !end.stopped;
    outcome.status
        = end.stopped ? QStringLiteral("Prêt.") : QStringLiteral("Terminé. %1.").arg(run.EndText());
    // One converted video is enough to offer playing; the failure title is for a batch that
    // converted none.
    if (!end.stopped && !windowActive)
        outcome.notice
            = run.ConvertedCount() > 0 ? PlayNotice(run.EndText()) : FailureNotice(run.EndText());
    // A stopped video whose file was kept is the last one made.
    outcome.played = run.LastOutput();
    if (end.stopped && end.partialKept)
        outcome.played = end.partialOutput;
    // The list is in the order the videos ended, so the last one with a kept file wins, even if a
    // video that ended after it kept none.
    for (const TStoppedVideo &video : end.stoppedVideos)
        if (end.stopped && !video.partialOutput.isEmpty())
            outcome.played = video.partialOutput;
    return outcome;
}

} // namespace

TCourseOutcome CourseOutcome(const TCourseEnd &end, qint64 outputBytes, bool windowActive)
{
    // The output's size matters only for a single video, whose closing status is built from it.
    return end.batch ? BatchOutcome(end, windowActive)
                     : VideoOutcome(end, outputBytes, windowActive);
}
