/*
 * Turns the times the encoder prints into a share done, a time left and the French status text.
 * The two parsers feed ShareDone, whose result goes with the job's elapsed seconds into
 * TTimeLeftEstimator::Update; the text functions then format both. Only the estimator keeps state,
 * its last estimate and the elapsed time of that estimate, so its calls must follow one job's
 * clock. A missing figure travels as an empty optional and drops out of the text.
 */
#include "UProgress.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// hours:minutes:seconds[.fraction], as the encoder prints times; hours have no upper bound.
double ClockSeconds(const QRegularExpressionMatch &m, int first)
{
    // first is the capture group of the hours, with minutes and seconds in the next two.
    // 27:46:40.00 gives 97200 + 2760 + 40 = 100000 seconds.
    return m.captured(first).toDouble() * 3600 + m.captured(first + 1).toDouble() * 60
        + m.captured(first + 2).toDouble();
}

} // namespace

std::optional<double> ParseDurationLine(const QString &line)
{
    static const QRegularExpression duration(
        QStringLiteral("^Duration:\\s*(\\d+):([0-5]\\d):([0-5]\\d(?:\\.\\d+)?)(?:,|\\s|$)"));
    const QRegularExpressionMatch m = duration.match(line.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    return ClockSeconds(m, 1);
}

std::optional<double> ParseProgressTime(const QString &line)
{
    // A progress line carries the output size ("size=", or "Lsize=" on the last report), which
    // keeps a "time=" inside a header's metadata text from being read as progress.
    static const QRegularExpression size(QStringLiteral("(?:^|\\s|L)size="));
    static const QRegularExpression time(
        QStringLiteral("(?:^|\\s)time=(-?)(\\d+):([0-5]\\d):([0-5]\\d(?:\\.\\d+)?)(?:\\s|$)"));
    if (!size.match(line).hasMatch())
        return std::nullopt;
    const QRegularExpressionMatch m = time.match(line);
    // Group 1 holds the minus sign, which is why the hours start at group 2 below.
    if (!m.hasMatch() || !m.captured(1).isEmpty())
        return std::nullopt;
    return ClockSeconds(m, 2);
}

std::optional<double> ShareDone(std::optional<double> time, std::optional<double> duration)
{
    // Written as !(x > 0) so that a NaN duration is refused along with zero and negative ones. A
    // NaN time needs its own test because clamp would let it through.
    if (!time || !duration || !(*duration > 0) || std::isnan(*time))
        return std::nullopt;
    return std::clamp(*time / *duration, 0.0, 1.0);
}

std::optional<double> TTimeLeftEstimator::Update(double share, double elapsedSeconds)
{
    if (std::isnan(share) || std::isnan(elapsedSeconds))
        return m_estimate;
    share = std::clamp(share, 0.0, 1.0);
    // Tested before the thresholds, so a job that finishes within kMinElapsed still gets 0.
    if (share >= 1.0) {
        m_estimate = 0.0;
        m_lastElapsed = elapsedSeconds;
        return m_estimate;
    }
    // m_lastElapsed is left alone here, so the next accepted update counts down the whole time
    // since the last estimate.
    if (share < kMinShare || elapsedSeconds < kMinElapsed)
        return m_estimate;
    // A quarter done after 30 s gives 30 × 0.75 / 0.25 = 90 s. The kMinShare test above keeps the
    // divisor from being 0.
    const double raw = elapsedSeconds * (1.0 - share) / share;
    if (!m_estimate) {
        m_estimate = raw;
    } else {
        const double previous = *m_estimate;
        const double gone = std::max(0.0, elapsedSeconds - m_lastElapsed);
        const double predicted = std::max(0.0, previous - gone);
        const double blended = predicted + kWeight * (raw - predicted);
        // With 90 s left before, 1 s gone and a raw 189, the prediction is 89 and the blend 109,
        // which the ceiling of 94.5 cuts. The fixed minimum rise matters near the end: a
        // percentage of 0 alone would hold an estimate of 0 there for good.
        const double ceiling = previous + std::max(kMinRiseSeconds, kMaxRise * previous);
        m_estimate = std::max(0.0, std::min(blended, ceiling));
    }
    m_lastElapsed = elapsedSeconds;
    return m_estimate;
}

void TTimeLeftEstimator::Reset()
{
    m_estimate.reset();
    m_lastElapsed = 0;
}

QString FormatTimeLeft(double seconds)
{
    // Rounding comes before the split into units, so 3599.6 becomes 1:00:00 and not 59:60.
    const qint64 total = std::isfinite(seconds) ? std::max<qint64>(0, std::llround(seconds)) : 0;
    const qint64 hours = total / 3600;
    const qint64 minutes = total / 60 % 60;
    const qint64 secs = total % 60;
    const QString ss = QStringLiteral("%1").arg(secs, 2, 10, QLatin1Char('0'));
    if (hours == 0)
        return QString::number(minutes) + QLatin1Char(':') + ss;
    const QString mm = QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0'));
    return QString::number(hours) + QLatin1Char(':') + mm + QLatin1Char(':') + ss;
}

QString ShareStatusText(std::optional<double> share, std::optional<double> secondsLeft)
{
    QStringList parts;
    if (share && !std::isnan(*share)) {
        // The tiny addition makes up for binary rounding: 0.29 × 100 comes out just under 29 and
        // would show as 28. A share of 0.9999 still shows 99.
        const int percent = int(std::floor(std::clamp(*share, 0.0, 1.0) * 100.0 + 1e-9));
        parts << QString::number(percent) + QStringLiteral(" %");
    }
    if (secondsLeft)
        parts << QStringLiteral("reste ") + FormatTimeLeft(*secondsLeft);
    return parts.join(QStringLiteral(" · "));
}

QString ProgressStatusText(const QString &sizeText, qint64 maximum, std::optional<double> share,
                           std::optional<double> secondsLeft)
{
    // Both values go in through one arg call, so a "%2" inside sizeText would not be taken for a
    // placeholder.
    const QString status = QStringLiteral("%1 / %2Kb").arg(sizeText, QString::number(maximum));
    const QString rest = ShareStatusText(share, secondsLeft);
    return rest.isEmpty() ? status : status + QStringLiteral(" · ") + rest;
}
