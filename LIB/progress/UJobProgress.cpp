#include "UJobProgress.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace {

// The bar and the status text count in int.
int ClampToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
}

} // namespace

void TJobProgress::Begin(qint64 inputSizeKB)
{
    *this = TJobProgress();
    BeginPart(0, 1, inputSizeKB);
}

void TJobProgress::BeginPart(int index, int count, qint64 inputSizeKB)
{
    m_parts = std::max(1, count);
    m_part = std::clamp(index, 0, m_parts - 1);
    m_sizeMaximum = ClampToInt(inputSizeKB);
    // The new run prints its own header: the last run's length says nothing of this input.
    m_duration.reset();
    m_converted.reset();
    m_share.reset();
    m_timeLeft.reset();
    if (m_parts == 1) {
        m_barMaximum = m_sizeMaximum;
        m_barValue = 0;
    } else {
        m_barMaximum = kShareSteps;
        m_barValue = int(Overall(0) * kShareSteps);
    }
    HoldFurthest();
}

void TJobProgress::HoldFurthest()
{
    // Compared as fractions: the maximum changes when the bar goes from size to time.
    if (m_barMaximum > 0 && m_heldMaximum > 0
        && qint64(m_barValue) * m_heldMaximum < qint64(m_heldValue) * m_barMaximum)
        m_barValue = int(std::min<qint64>(m_barMaximum,
                                          (qint64(m_heldValue) * m_barMaximum + m_heldMaximum - 1)
                                              / m_heldMaximum));
    if (m_barMaximum > 0) {
        m_heldValue = m_barValue;
        m_heldMaximum = m_barMaximum;
    }
    if (m_launcher && m_heldLauncher > *m_launcher)
        m_launcher = m_heldLauncher;
    if (m_launcher)
        m_heldLauncher = *m_launcher;
}

double TJobProgress::Overall(double partShare) const
{
    return (m_part + partShare) / m_parts;
}

bool TJobProgress::Take(const QString &line, const TEncoderLine &parsed, double elapsedSeconds)
{
    if (!m_duration) // the input's header comes before any progress
        m_duration = ParseDurationLine(line);
    const auto before = std::tuple(m_barMaximum, m_barValue, m_status, m_launcher);
    if (parsed.kind == TEncoderLine::Kind::SizeWithoutUnit && m_parts > 1)
        return TakeTimeOnly(line, elapsedSeconds)
            && before != std::tuple(m_barMaximum, m_barValue, m_status, m_launcher);
    if (parsed.kind != TEncoderLine::Kind::Progress)
        return false;
    // The size estimate: the output against the input, the maximum growing when the output
    // outgrows it.
    if (parsed.value > m_sizeMaximum)
        m_sizeMaximum
            = ClampToInt(std::min<qint64>(parsed.value, std::numeric_limits<int>::max() - 10) + 10);
    const std::optional<double> time = ParseProgressTime(line);
    if (time)
        m_converted = time;
    // By time when the encoder says how far it is in an input of known length.
    const std::optional<double> partShare = ShareDone(time, m_duration);
    m_share.reset();
    m_timeLeft.reset();
    if (partShare) {
        m_share = Overall(*partShare);
        m_timeLeft = m_estimator.Update(*m_share, elapsedSeconds);
        m_barMaximum = kShareSteps;
        m_barValue = int(*m_share * kShareSteps);
        m_launcher = m_share;
    } else if (m_parts == 1) {
        m_barMaximum = m_sizeMaximum;
        m_barValue = ClampToInt(parsed.value);
        if (m_barMaximum > 0)
            m_launcher = double(m_barValue) / m_barMaximum;
    } else {
        // Parts share one bar, so a part going by size still counts in steps of the whole.
        const double bySize
            = m_sizeMaximum > 0 ? double(ClampToInt(parsed.value)) / m_sizeMaximum : 0.0;
        m_barMaximum = kShareSteps;
        m_barValue = int(Overall(bySize) * kShareSteps);
        m_launcher = Overall(bySize);
    }
    HoldFurthest();
    m_status = Labelled(ProgressStatusText(parsed.numberText, m_sizeMaximum, m_share, m_timeLeft));
    return before != std::tuple(m_barMaximum, m_barValue, m_status, m_launcher);
}

QString TJobProgress::Labelled(const QString &status) const
{
    return m_label.isEmpty() ? status : m_label + QStringLiteral(" · ") + status;
}

bool TJobProgress::TakeTimeOnly(const QString &line, double elapsedSeconds)
{
    const std::optional<double> time = ParseProgressTime(line);
    const std::optional<double> partShare = ShareDone(time, m_duration);
    if (!partShare)
        return false;
    m_converted = time;
    m_share = Overall(*partShare);
    m_timeLeft = m_estimator.Update(*m_share, elapsedSeconds);
    m_barMaximum = kShareSteps;
    m_barValue = int(*m_share * kShareSteps);
    m_launcher = m_share;
    HoldFurthest();
    m_status = Labelled(ShareStatusText(m_share, m_timeLeft));
    return true;
}
