#pragma once

// The campaign: sequences drawn from a seed, each run by a fresh process of this program (a
// crash or a hang in one cannot stop the others), and for every fault the shortest sequence
// that still shows it, found by dropping actions and replaying each candidate in a fresh
// process with a bound on its time.

#include <QString>

#include <cstdint>

struct TCampaignOptions
{
    std::uint64_t seed = 1;
    int sequences = 3; // 0: as many as the minutes allow
    int actions = 20;
    double minutes = 10; // no sequence starts after this time
    double shrinkMinutes = 5; // per fault
    QString outFolder; // empty: a new folder under the system's temporary folder
    QString replayFile; // replay these actions once instead of drawing sequences
    std::uint64_t worldSeed = 0; // with replayFile
};

// Exit status: 0 when no fault was found, 1 otherwise, 2 when the campaign could not start.
int RunCampaign(const TCampaignOptions &options);
