#pragma once

// Inputs the video settings are tried on, made by the real encoder from its generated sources,
// and read by the program's own reader with the real prober.

#include "UInputProperties.h"

#include <QString>

#include <optional>

// A clip of seconds at 320 x 240 and 25 images/s, in Matroska, with two sound tracks (French
// stereo, flagged the default; English mono titled "Commentaires") and one English SubRip
// subtitle track whose cues say their second ("Seconde 1"...). True when it was made.
bool MakeMultiTrackClip(const QString &path, int seconds = 4);
// A clip of seconds whose 320 x 180 picture is letterboxed to 320 x 240 with black, one sound.
bool MakeLetterboxedClip(const QString &path, int seconds = 4);
// What the program's reader (TInputReader) reads of path with the real prober; none when it
// read nothing within its time.
std::optional<TInputProperties> ReadWithTheReader(const QString &path);
