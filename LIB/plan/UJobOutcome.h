#pragma once

#include "DTools.h"

#include <QString>

// What the outcome rule needs to know of a job that has ended.
struct TJobEnd
{
    bool stopped = false; // the user stopped it (the stop button or the window's closing)
    TRunOutcome run; // how the encoder ended
    QString recordedError; // French text of the last known error line, empty when none
    QString lastEncoderLine; // the encoder's last non-blank line
    bool outputExists = false; // the output file is there once the encoder has ended
    QString convertExe; // the encoder's path, named when it could not be started
    QString output; // the output path, named when it is missing
    // After a stop: whether what the encoder wrote took the output's place, and its length in
    // seconds (below 0 when unknown).
    bool partialKept = false;
    double partialSeconds = -1;
    QString partialOutput; // where the kept partial video is: beside the output, its own name
};

// The job's outcome: the text of its error box, empty when it ended well. A stop keeps the error
// line recorded before it, else says "Arrêt par utilisateur"; a second line says what became of
// the partial video (kept, with its length; or not kept, and then whether a file of the output's
// name is still there: the earlier one, untouched). A clean exit (status 0) succeeds
// whatever error lines came before (they were only warnings) unless the output is missing. Any
// other end reports the recorded error text when there is one, else what happened to the
// encoder followed by its last line.
QString JobOutcomeText(const TJobEnd &end);
