#include "UBatchRun.h"

#include "UPathRules.h"
#include "URatePlan.h"

#include <algorithm>

void TBatchRun::Begin(const QList<TBatchItem> &items, const QList<qint64> &inputBytes)
{
    *this = TBatchRun();
    m_items = items;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const qint64 weight = std::max<qint64>(1, inputBytes.value(i));
        m_weights << weight;
        m_ends << VideoEnd::NotRun;
        m_total += weight;
    }
}

void TBatchRun::Append(const TBatchItem &item, qint64 inputBytes)
{
    const qint64 weight = std::max<qint64>(1, inputBytes);
    m_items << item;
    m_weights << weight;
    m_ends << VideoEnd::NotRun;
    m_total += weight;
    m_share = (double(m_before) + m_part) / double(m_total);
    // The estimate was of a smaller whole: counted down from it, it would rise only slowly.
    m_estimator.Reset();
    m_timeLeft.reset();
}

void TBatchRun::Next()
{
    if (AtEnd())
        return;
    m_before += m_weights.at(m_index);
    m_part = 0;
    ++m_index;
    m_share = m_total > 0 ? double(m_before) / double(m_total) : 1.0;
}

void TBatchRun::Converted()
{
    if (AtEnd())
        return;
    ++m_converted;
    m_ends[m_index] = VideoEnd::Converted;
    m_lastOutput = Current().output;
    Next();
}

void TBatchRun::Failed(const QString &reason)
{
    if (AtEnd())
        return;
    m_ends[m_index] = VideoEnd::Failed;
    m_failures << QStringLiteral("%1 : %2").arg(FileNamePart(Current().input),
                                                reason.section(QLatin1Char('\n'), 0, 0));
    Next();
}

void TBatchRun::TakeShare(double videoShare, double elapsedSeconds)
{
    if (AtEnd() || m_total <= 0)
        return;
    // Never back: a video that starts over (a second pass, another try) does not undo the bar.
    m_part = std::max(m_part, std::clamp(videoShare, 0.0, 1.0) * double(m_weights.at(m_index)));
    m_share = std::max(m_share, (double(m_before) + m_part) / double(m_total));
    m_timeLeft = m_estimator.Update(m_share, elapsedSeconds);
}

QString TBatchRun::StatusText(const QString &partLabel, std::optional<double> videoShare,
                              const QString &sizeStatus) const
{
    if (AtEnd())
        return QString();
    if (!videoShare)
        return BatchStatusText(m_index, Count(), Current().input, sizeStatus);
    QString status = ShareStatusText(videoShare, m_timeLeft);
    if (!partLabel.isEmpty())
        status = partLabel + QStringLiteral(" · ") + status;
    return BatchStatusText(m_index, Count(), Current().input, status);
}

QString TBatchRun::FailureText() const
{
    if (m_failures.isEmpty())
        return QString();
    return EndText() + QStringLiteral(" :\n") + m_failures.join(QLatin1Char('\n'));
}

double VideoShare(const TJobProgress &progress)
{
    if (const std::optional<double> share = progress.Share())
        return *share;
    return progress.BarMaximum() > 0 ? double(progress.BarValue()) / progress.BarMaximum() : 0.0;
}

TCourseShow BatchBegunShow()
{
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
    const std::optional<QString> status = says
        ? std::optional(
            run.StatusText(progress.PartLabel(), progress.Share(), progress.StatusText()))
        : std::nullopt;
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
    outcome.report = end.error;
    // A job ended by closing the window shows nothing: the program ends.
    outcome.showBox = !end.error.isEmpty() && !end.quiet;
    outcome.barFull = end.error.isEmpty();
    outcome.status = !end.error.isEmpty() ? QStringLiteral("Prêt.")
        : end.damage.isEmpty()            ? DoneStatusText(outputBytes)
                                          : DoneStatusText(outputBytes, end.damage);
    if (end.error.isEmpty() && !end.note.isEmpty())
        outcome.status += QLatin1Char(' ') + end.note;
    if (!end.quiet && !end.stopped && !windowActive)
        outcome.notice
            = end.error.isEmpty() ? PlayNotice(FileNamePart(end.output)) : FailureNotice(end.error);
    outcome.played = end.stopped && end.partialKept ? end.partialOutput : end.output;
    return outcome;
}

TCourseOutcome BatchOutcome(const TCourseEnd &end, bool windowActive)
{
    const TBatchRun &run = end.run;
    TCourseOutcome outcome;
    if (end.stopped)
        outcome.report = end.error + QLatin1Char('\n')
            + (run.FailedCount() > 0 ? run.FailureText() : run.EndText() + QLatin1Char('.'));
    else
        outcome.report = run.FailureText();
    const bool quiet = end.stopped && end.quiet;
    outcome.showBox = !outcome.report.isEmpty() && !quiet;
    outcome.barFull = !end.stopped;
    outcome.status
        = end.stopped ? QStringLiteral("Prêt.") : QStringLiteral("Terminé. %1.").arg(run.EndText());
    if (!end.stopped && !windowActive)
        outcome.notice
            = run.ConvertedCount() > 0 ? PlayNotice(run.EndText()) : FailureNotice(run.EndText());
    // A stopped video whose file was kept is the last one made.
    outcome.played = end.stopped && end.partialKept ? end.partialOutput : run.LastOutput();
    return outcome;
}

} // namespace

TCourseOutcome CourseOutcome(const TCourseEnd &end, qint64 outputBytes, bool windowActive)
{
    return end.batch ? BatchOutcome(end, windowActive)
                     : VideoOutcome(end, outputBytes, windowActive);
}
