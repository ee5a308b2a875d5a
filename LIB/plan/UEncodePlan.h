#pragma once

#include "DTools.h"
#include "UConversionSettings.h"
#include "UInputProperties.h"
#include "UPicturePlan.h"
#include "UVideoChoices.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct TRatePlan;

// The plan of one encode, as a value: what the encoder is run with, step by step, and what the
// job does after each step. No process and no file here: the job executes the plan
// (TConversionJob) and hands each step's result back to NextStep.
//
// Adding a step to every job (a cut, a second sound track, a check of the file) is a change
// here and in its table test; the job does not change.

// What the plan is made from: the tools, the paths the encoder works on, the settings.
struct TEncodeSpec
{
    QString convertExe;
    QString probeExe; // empty: nothing is read of the input, and a stopped file is not kept
    QString input;
    QString output; // the file the encoder writes: the job's temporary file
    QString passLog; // where two passes keep their log (the encoder adds its own endings)
    TConversionSettings settings;
    qint64 machineMemoryBytes = 0; // the machine's memory; 0 when unknown
    // The user's choices for this video: its part, sound, subtitles and bars.
    TVideoChoices choices;
    // Where subtitles kept beside the output are written first (the job places the file beside
    // the output with the video); empty: no file beside.
    QString subtitleOutput;
};

// One run of the encoder.
struct TEncodeStep
{
    QStringList args; // program first
    QString label; // what the status says before its figures: "passe 1/2", "essai 2 · passe 2/2"
    int part = 0; // the progress covers parts 0..parts-1 as one bar
    int parts = 1;
    bool writesFile = true; // a first pass writes only its log
    // The step writes a file of its own (the subtitles beside the output, or those to be drawn)
    // and takes no part of the bar: its label is all the status says.
    bool sideStep = false;
    // The cues the step wrote to this file are then cut to the part (CutCueFile, as ASS or as
    // WebVTT) before the next step; empty when the whole video is kept.
    QString cutsCues;
    bool cuesAreAss = false;
};

struct TEncodePlan
{
    QString refusal; // French; the job ends with it before the encoder runs; no steps then
    TEncodeSpec spec;
    // The input as the encode sees it (ChosenInput: the kept part's length, the chosen sound);
    // none: the settings go to the encoder as they are.
    std::optional<TInputProperties> properties;
    // What the choices change in the picture's encode.
    TPictureEdit edit;
    // The subtitle file the steps write for beside the output (spec.subtitleOutput), empty for
    // none; the drawn subtitles' work file, beside the pass log.
    QString subtitleFile;
    QString subtitleWork;
    int tryNumber = 1; // another try at a lower rate follows a file over the maximum
    qint64 videoKbps = 0; // this try's rate
    int passes = 1;
    qint64 maxBytes = 0; // the size the output must not pass; 0 in bit-rate mode
    qint64 expectedBytes = 0; // what the output should weigh; 0 when the length is unknown
    qint64 smallestMo = 0; // with a size refusal: the smallest maximum that works
    // The constant-quality mode's level (videoKbps 0 then); the sound's rate (0: the format's);
    // the box a maximum size fits the picture in when smaller than the settings' (0 x 0: theirs).
    std::optional<TQualityLevel> quality;
    qint64 soundKbps = 0;
    int boxWidth = 0;
    int boxHeight = 0;
    QList<TEncodeStep> steps; // this try's runs, in order
    // The prober on the written file: whether a stopped one opens, and how long a finished one
    // lasts against what the input says.
    QStringList checkArgs;
    // The most memory the encoder may hold (EncoderMemoryBound); 0 for no bound.
    qint64 memoryBytes = 0;
    // What the end says besides the outcome when the job ends well: the tracks left out.
    QString note;
};

// The plan for an input (its properties as the prober read them, or none when there is no
// prober), the settings and the user's choices: the rate, the passes and the size from PlanRate,
// the picture from PlanPicture, each step's arguments from BuildEncoderArgs. An input without a
// video stream (a song, with or without its cover) and a still picture are refused, and so are
// choices this input cannot take (ChoicesProblem). Subtitles beside the output, or text ones to
// be drawn, are first written by a step of their own from the same part.
TEncodePlan PlanEncode(const TEncodeSpec &spec, const std::optional<TInputProperties> &properties);

// What an output made from properties with choices leaves out of the input, in French, for the
// end of the job: "2 pistes son, 1 gardée (français) ; sous-titres non gardés."; empty when
// nothing is, or when the user chose what was left out.
QString LeftOutText(const TInputProperties &properties, const TVideoChoices &choices = {});
// The plan's note: a smaller picture for a maximum size ("Image réduite à 640 × 360 pour tenir
// sous 8 Mo."), then what LeftOutText says.
QString PlanNote(const TInputProperties &properties, const TRatePlan &rate,
                 const TVideoChoices &choices = {});

// The same plan's next try at videoKbps. The first pass's log describes the picture whatever the
// rate, so a try after the first is the last pass only.
TEncodePlan PlanTry(const TEncodePlan &plan, qint64 videoKbps);

// What a step, or the check of a stopped file, came to.
struct TStepResult
{
    int step = 0; // the index in plan.steps of the step that ended
    TRunOutcome run; // how the encoder ended
    bool stopped = false; // the user asked to stop before it ended
    qint64 fileBytes = -1; // the size of the file the steps write; below 0 when there is none
    // Set when this is the result of checkArgs: whether the prober opened the file, and the
    // length it read (none when it gave none).
    std::optional<bool> fileOpens;
    std::optional<double> fileSeconds;
    // The encoder made no progress for too long and was ended for it.
    bool stalled = false;
    // The encoder held more memory than the plan's bound and was ended for it.
    bool overMemory = false;
    // The system refused to write the file (TEncoderLine::writeFailed): its French text, and
    // whether the disk was full. Empty when every write went through.
    QString writeError;
    bool diskFull = false;
};

// What the job does next.
struct TNextStep
{
    enum class Kind {
        Run, // run plan.steps[step]
        Retry, // the file is over the maximum: remove it, run PlanTry(plan, videoKbps)
        Check, // run checkArgs on the file: a stopped encoder ended on its own
        End, // the job ends
    };
    Kind kind = Kind::End;
    int step = 0;
    qint64 videoKbps = 0;
    // End: whether the file takes the output's place (else it is removed and an earlier output
    // stays), and the outcome when the plan decides it (empty: the outcome rule's, from the
    // facts after the file's placing).
    bool keepFile = false;
    QString error;
    // End, kept: what the end says of the file instead of its plain "Terminé." (a source that
    // gave less than it says it holds); empty for the plain end.
    QString damage;
};

// The failure of a job whose encoder stopped making progress, in French.
QString StalledText();

// The most memory an encoder of format may hold: a few times what it needs for a 4K picture,
// within three quarters of the machine's memory (machineBytes, 0 when unknown) so that the
// desktop keeps room. A damaged input can make an encoder grow without end.
qint64 EncoderMemoryBound(TOutputFormat format, qint64 machineBytes);

// A full disk, in French, with what the job needs where it writes: "Plus de place sur le disque :
// il faut environ 24 Mo dans /home/lea/Vidéos." (the plan's expected size, else without it).
QString NoSpaceNeedText(const TEncodePlan &plan);

// A finished file the prober cannot open, in French.
QString UnreadableOutputText();

// The failure of a job whose encoder held more than bytes of memory, in French.
QString OverMemoryText(qint64 bytes);

// The end of a job whose file lasts seconds of an input that says it lasts inputSeconds:
// "Terminé, mais la vidéo source semble abîmée : 0:05 convertie sur 0:10."
QString DamagedSourceText(double seconds, double inputSeconds);

// A file lasting seconds is clearly shorter than an input said to last inputSeconds: under 90 %
// of it and more than a second short. An unknown length on either side is not.
bool ClearlyShort(double seconds, double inputSeconds);

// After a step ended, or the check of a stopped file:
// - a stop: a file the encoder finished on its own is checked when there is a prober, and kept
//   when it opens and is within the maximum; any other stopped file goes;
// - an encoder that was ended for making no progress fails the job (StalledText), its file
//   removed, whatever its exit; one ended for its memory likewise (OverMemoryText);
// - a failed step ends the job, its file removed;
// - the next step follows a step that ended well;
// - after the last: in size mode, a file over the maximum is made again at a rate lowered by
//   the overshoot, at most kMaxSizeTries encodes, then the job fails with SizeNotHeldText;
//   otherwise, when the prober and the input's length are known, the finished file is checked;
//   it is kept (a missing one is for the outcome rule to say), with DamagedSourceText when it
//   lasts clearly less than the input says, unless the prober cannot open it
//   (UnreadableOutputText);
// - a write the system refused fails the job whatever the encoder's exit (a full disk: the
//   NoSpaceNeedText), its file removed: an earlier output stays as it was.
TNextStep NextStep(const TEncodePlan &plan, const TStepResult &result);
