#pragma once

#include <QString>
#include <QStringList>

// The five conversion settings; the member initialisers are the design defaults.
struct TConversionSettings
{
    QString FrameRate = QStringLiteral("30");
    QString SoundRate = QStringLiteral("44.1");
    QString BitRate = QStringLiteral("800");
    int Width = 900;
    int Height = 500;
};

// The file's size in thousands of bytes, rounded down; raises ERunTimeError when it cannot be
// read. 64-bit, so inputs of 2 GiB and more are sized too.
qint64 GetFileSizeKB(const QString &path);

// "44.1" gives "44100"; any other text gets "000" appended (an empty one gives "000").
QString SoundRateArgument(const QString &soundRate);

// How the encoder is handed a path: as a file, never as a protocol or an option.
QString EncoderPathArgument(const QString &path);

// The encoder's argument vector, program first.
QStringList BuildEncoderArgs(const QString &convertExe, const QString &input, const QString &output,
                             const TConversionSettings &settings);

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
};

// inputArgument is the input as passed to the encoder, to recognise "<arg>: Invalid data ...".
TEncoderLine ParseEncoderLine(const QString &line, const QString &inputArgument);
