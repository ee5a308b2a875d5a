#pragma once

// One sequence in this process: the world, the program's real start-up block with the driver
// watching its windows, then the checks after the program has closed. Exit status 0 when every
// rule held, 1 on a fault (printed as "FAULT <kind>: <text>"), 2 when the world could not be
// made.

#include <QString>

#include <cstdint>

struct TSequenceRun
{
    QString folder; // the sequence's folder: the world goes in "world", the picture beside it
    QString clipCache;
    QString actionsFile;
    std::uint64_t worldSeed = 0;
};

int RunSequence(const TSequenceRun &run, char *programPath);
