/*
 * Builds the preview player's command line and decides, from values the caller passes in, what
 * follows each look for its window; no state is kept between looks.
 */
#include "UPlayer.h"

#include "UPathRules.h"

QString PlayerWindowTitle()
{
    return QStringLiteral("FFplay");
}

QStringList PlayerArguments(const QString &playExe, int width, int height, const QString &output)
{
    return { playExe,
             QStringLiteral("-window_title"),
             PlayerWindowTitle(),
             QStringLiteral("-x"),
             QString::number(width),
             QStringLiteral("-y"),
             QString::number(height),
             EncoderPathArgument(output) };
}

TPlayerSearchStep PlayerSearchStep(bool windowFound, bool playerRunning, qint64 elapsedMs)
{
    if (windowFound)
        return TPlayerSearchStep::Place;
    // At exactly 10000 ms a running player is still looked for; at 10001 the search ends.
    if (!playerRunning || elapsedMs > kPlayerSearchMs)
        return TPlayerSearchStep::GiveUp;
    return TPlayerSearchStep::LookAgain;
}
