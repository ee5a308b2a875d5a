#pragma once

#include "DTools.h"
#include "UFormats.h"
#include "USizeBudget.h"

#include <QString>
#include <QStringList>

struct TInputProperties;

// The conversion settings; the member initialisers are the design defaults.
struct TConversionSettings
{
    QString FrameRate = QStringLiteral("30");
    QString SoundRate = QStringLiteral("44.1");
    QString BitRate = QStringLiteral("800");
    int Width = 900;
    int Height = 500;
    TOutputFormat Format = TOutputFormat::FLV;
    // Width x Height exactly, the picture stretched to it; else they are the box the picture
    // fits in, its shape kept.
    bool ExactSize = false;
    // The video rate comes from BitRate, or from the input's length to fit under MaxSizeMB.
    TRateMode RateMode = TRateMode::BitRate;
    int MaxSizeMB = kDefaultMaxSizeMo;
};

// The file's size in thousands of bytes, rounded down; raises ERunTimeError when it cannot be
// read. 64-bit, so inputs of 2 GiB and more are sized too.
qint64 GetFileSizeKB(const QString &path);

// "44.1" gives "44100"; any other text gets "000" appended (an empty one gives "000").
QString SoundRateArgument(const QString &soundRate);

// How the encoder is handed a path: as a file, never as a protocol or an option.
QString EncoderPathArgument(const QString &path);

// The encoder's argument vector, program first, the input right after the options that come
// before it and the output last. The settings apply to every format as closely as its codecs
// allow: MP4 and WebM get an even size and a sound rate their sound codec takes.
// Nothing being known of the input, the picture gets the settings' size and rate as they are.
QStringList BuildEncoderArgs(const QString &convertExe, const QString &input, const QString &output,
                             const TConversionSettings &settings);
// The same for an input whose properties the prober read: its picture and sound follow
// PlanPicture (UPicturePlan.h).
QStringList BuildEncoderArgs(const QString &convertExe, const QString &input, const QString &output,
                             const TConversionSettings &settings,
                             const TInputProperties &properties);

// One run of the encoder in a job: its video rate, and its pass when the job makes two.
struct TEncoderRun
{
    qint64 videoKbps = 0; // the rate asked for
    int pass = 0; // 0: the only pass; 1: the first of two, which writes only its log; 2: the second
    QString passLog; // where the passes keep their log (the encoder adds its own endings)
};
// The same for one run of the job's rate plan: the video rate is the run's, and a first pass
// writes no sound and no file, only the log the second reads.
QStringList BuildEncoderArgs(const QString &convertExe, const QString &input, const QString &output,
                             const TConversionSettings &settings,
                             const TInputProperties &properties, const TEncoderRun &run);

// Largest width or height the job hands to the encoder: 4K, beyond what a web player expects;
// a picture of 8192 x 8192 already takes the encoders several gigabytes of memory.
constexpr int kMaxPictureSide = 4096;

// Why the encoder could not take these settings, in French and naming the setting ("Largeur
// invalide : -100"); empty when it can. Sizes run from 1 to kMaxPictureSide; the frame rate,
// video bit rate and sound rate are plain decimal numbers above zero and within bounds.
QString SettingsProblem(const TConversionSettings &settings);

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
};

// The job's outcome: the text of its error box, empty when it ended well. A stop keeps the error
// line recorded before it, else says "Arrêt par utilisateur"; a second line says what became of
// the partial video (kept, with its length; or not kept, and then whether a file of the output's
// name is still there: the earlier one, untouched). A clean exit (status 0) succeeds
// whatever error lines came before (they were only warnings) unless the output is missing. Any
// other end reports the recorded error text when there is one, else what happened to the
// encoder followed by its last line.
QString JobOutcomeText(const TJobEnd &end);
