#pragma once

#include <QString>
#include <QStringList>

// The preview's decisions, without a window: how the player is started and what to do at each
// look for its window.

// The title the player's window gets, so that it can be found; it is retitled once placed.
QString PlayerWindowTitle();

// The player's argument vector, program first: its window titled PlayerWindowTitle(), sized
// width x height, playing output (as a file, never a protocol or an option).
QStringList PlayerArguments(const QString &playExe, int width, int height, const QString &output);

// How long the preview looks for the player's window.
constexpr int kPlayerSearchMs = 10000;

// One look for the player's window: place it once it is found; else look again while the player
// runs and kPlayerSearchMs have not passed (a later window of that title is someone else's).
enum class TPlayerSearchStep { Place, LookAgain, GiveUp };
TPlayerSearchStep PlayerSearchStep(bool windowFound, bool playerRunning, qint64 elapsedMs);
