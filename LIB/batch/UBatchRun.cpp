#include "UBatchRun.h"

#include "UPathRules.h"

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

void TBatchRun::Next()
{
    if (AtEnd())
        return;
    m_before += m_weights.at(m_index);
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
    const double part = std::clamp(videoShare, 0.0, 1.0) * double(m_weights.at(m_index));
    // Never back: a video that starts over (a second pass, another try) does not undo the bar.
    m_share = std::max(m_share, (double(m_before) + part) / double(m_total));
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
