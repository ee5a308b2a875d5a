/*
 * Builds the prober's duration query and parses its reply; the parser relies on the bare number
 * the query asks for.
 */
#include "UProbe.h"

#include "UPathRules.h"

#include <cmath>

QStringList ProbeDurationArgs(const QString &probeExe, const QString &path)
{
    return { probeExe,
             QStringLiteral("-v"),
             QStringLiteral("error"),
             QStringLiteral("-show_entries"),
             QStringLiteral("format=duration"),
             QStringLiteral("-of"),
             QStringLiteral("default=noprint_wrappers=1:nokey=1"),
             EncoderPathArgument(path) };
}

std::optional<double> ParseProbedDuration(const QStringList &lines)
{
    for (const QString &line : lines) {
        bool ok = false;
        const double seconds = line.trimmed().toDouble(&ok);
        if (ok && std::isfinite(seconds) && seconds >= 0)
            return seconds;
    }
    return std::nullopt;
}
