// movarin_exerciser: drives the real program's windows through random sequences of user actions
// and checks what must always hold. See Campaign.h and Driver.h.
#include "Campaign.h"
#include "Sequence.h"

#include <QString>

#include <cstdio>
#include <cstring>

namespace {

// The text goes to stderr, and both places in main that print it then return 2. It leaves out
// --run-sequence, --clips and --actions-file, which the campaign passes to its inner run.
void Usage()
{
    std::fprintf(stderr,
                 "usage: movarin_exerciser [--seed N] [--sequences K] [--actions M] [--minutes T]\n"
                 "                         [--shrink-minutes S] [--out FOLDER]\n"
                 "       movarin_exerciser --replay FILE --world-seed N [--out FOLDER]\n"
                 "K = 0 runs sequences until T minutes have gone by.\n");
}

} // namespace

// Options are read as pairs of name and value into two structures at once, since which of them
// counts is known only after the last pair.
int main(int argc, char **argv)
{
    TCampaignOptions options;
    TSequenceRun sequence;
    bool inSequence = false;
    for (int i = 1; i < argc; ++i) {
        const char *name = argv[i];
        // Each option takes a value, so a name left alone at the end is refused before it is even
        // compared.
        if (i + 1 >= argc) {
            Usage();
            return 2;
        }
        // The increment consumes the value, so a value that starts with "--" is still a value and
        // not the next option.
        const QString value = QString::fromLocal8Bit(argv[++i]);
        bool ok = true;
        if (!std::strcmp(name, "--seed"))
            options.seed = value.toULongLong(&ok);
        else if (!std::strcmp(name, "--sequences"))
            options.sequences = value.toInt(&ok);
        else if (!std::strcmp(name, "--actions"))
            options.actions = value.toInt(&ok);
        else if (!std::strcmp(name, "--minutes"))
            options.minutes = value.toDouble(&ok);
        else if (!std::strcmp(name, "--shrink-minutes"))
            options.shrinkMinutes = value.toDouble(&ok);
        else if (!std::strcmp(name, "--out"))
            options.outFolder = value;
        else if (!std::strcmp(name, "--replay"))
            options.replayFile = value;
        else if (!std::strcmp(name, "--world-seed"))
            sequence.worldSeed = options.worldSeed = value.toULongLong(&ok);
        // The inner run of one sequence, started by the campaign.
        else if (!std::strcmp(name, "--run-sequence"))
            inSequence = true, sequence.folder = value;
        else if (!std::strcmp(name, "--clips"))
            sequence.clipCache = value;
        else if (!std::strcmp(name, "--actions-file"))
            sequence.actionsFile = value;
        else
            ok = false;
        // This runs after each pair. "--sequences 0" passes, as it means to run by time, while
        // "--actions 0" is refused.
        if (!ok || options.actions < 1 || options.sequences < 0) {
            Usage();
            return 2;
        }
    }
    // Decided after the loop, so that --run-sequence may stand anywhere among the options.
    if (inSequence)
        return RunSequence(sequence, argv[0]);
    return RunCampaign(options);
}
