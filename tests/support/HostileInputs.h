#pragma once

// Inputs as people have them, damaged ones included, made by the real encoder: a DVD or
// transport stream whose times jump, a cut MP4, two programs, tracks in two languages without a
// default, a song with its cover, a photo, a screen recording's bursts, an empty file. For the
// tests and the benchmarks that run them through the job.

#include <QString>

#include <functional>
#include <vector>

struct THostileInput
{
    const char *name;
    const char *fileName; // what the file is called, its extension telling its kind
    std::function<bool(const QString &path)> make; // false when it could not be made
};

// Every input, in a fixed order; names are unique.
const std::vector<THostileInput> &HostileInputs();

// Gives the picture-th picture of an MPEG program or transport stream at path the time of
// `seconds` later (its PES header's presentation time rewritten in place); false when there is
// no such picture.
bool ShiftPictureTime(const QString &path, int picture, double seconds);
