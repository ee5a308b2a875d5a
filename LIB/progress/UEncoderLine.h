#pragma once

#include <QString>

// What one line of the encoder's output means to the job.
struct TEncoderLine
{
    enum class Kind {
        Other, // no progress and no known error
        Progress, // "size=" followed by a number and kB/KiB
        SizeWithoutUnit, // "size=" without a unit: changes nothing
        Error, // a known error line; error holds the French text
    };
    Kind kind = Kind::Other;
    QString numberText; // Progress: the text before the unit, trimmed
    qint64 value = 0; // Progress: numberText as a decimal integer, 0 when it is not one
    QString error;
    // Error: the system refused to write the output (a full disk, a read-only one, a file too
    // large for it, a write that failed): whatever the encoder's exit, its file is not whole.
    bool writeFailed = false;
    bool diskFull = false; // of those, the disk is full
};

// The French causes of the system's refusals that the encoder reports.
QString NoSpaceText();
QString NoMemoryText();

// inputArgument is the input as passed to the encoder, to recognise "<arg>: Invalid data ...".
TEncoderLine ParseEncoderLine(const QString &line, const QString &inputArgument);
