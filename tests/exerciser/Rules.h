#pragma once

// The exerciser's judgements that need no window: what an error box may say, and what the
// store file must still hold.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Why the text of an error box is not one a French user can read, or empty when it is: its
// first line, without the paths of the world (which carry accents of their own), must be French
// (an accented letter, or one of the program's openings that have none).
QString BoxTextProblem(const QString &text, const QStringList &worldFolders);

// What the options dialog saved, as the store must then hold it.
struct TSavedSettings
{
    QString frameRate, soundRate, bitRate, format;
    int width = 0, height = 0;
    bool exactSize = false;
    QString rateMode = QStringLiteral("BITRATE"); // as the store spells it
    int maxSizeMB = 25;
};

// Why the store's bytes break the rules for a store the program could read when the run began,
// or empty when they keep them: they parse, every key and value of another program and the
// hand-written comment are still there, and the settings are those saved last (when saved says
// so), with a rate mode and a maximum size the program reads back as such (never "0" or a word
// it would replace by its default). programKey is "HKEY_CURRENT_USER\Software\<name>".
QString StoreProblem(const QByteArray &now, const QByteArray &original, const QString &programKey,
                     const std::optional<TSavedSettings> &saved);

// The options dialog's rate choice as it stands: which radio button is checked and which of the
// three lists can be changed.
struct TRateChoice
{
    bool bitRateChecked = false, maxSizeChecked = false;
    bool bitRateListEnabled = false, sizeListEnabled = false;
    QString sizeText; // the size box's text once the user has left it or pressed OK
    bool sizeBoxLeft = false; // the box has no focus: a text that is no size was replaced
    bool qualityChecked = false, qualityListEnabled = false; // the constant quality
};

// Why the rate choice breaks the dialog's rules, or empty when it keeps them: one radio button
// checked, the list of the chosen mode enabled and the others not, and a size box that holds a
// size whenever the user is not typing in it.
QString RateChoiceProblem(const TRateChoice &choice);

// What a job's end left at its output path: the bytes before the job started and now (none: no
// file), and the job's report (the window's JobError: empty when it ended well).
struct TOutputAfterJob
{
    std::optional<QByteArray> before, after;
    QString errorText;
    bool folderRemoved = false; // the exerciser removed the output's folder during the job
};

// True when the report says that a stopped job's partial video took the output's place.
bool ReportKeepsPartialVideo(const QString &errorText);

// Why the output path breaks the rule of a job's end, or empty when it keeps it: it holds the
// earlier file byte for byte (no file when there was none, or when the folder was removed), or,
// when the job ended well or kept its partial video, a file that the prober reads to its end.
// readProblem is the prober's word on the file now there (empty: read to its end without an
// error); it is asked only when the answer depends on it.
QString OutputAfterJobProblem(const TOutputAfterJob &end,
                              const std::function<QString()> &readProblem);

// A file lasting seconds is cut against an input lasting inputSeconds: it lacks more than a
// tenth of it and a tenth of a second. An unknown length (below 0) on either side is not.
bool CutShort(double seconds, double inputSeconds);

// A job whose output folder's disk was full at some moment from the click on.
struct TDiskFullEnd
{
    QString errorText; // the report: empty when the job ended well
    bool stopped = false; // the user stopped it: the rules of a stop say what it keeps
    bool onlyTheDisk = false; // the job was to end well and nothing but the disk disturbed it
    QString outputFolder; // the folder the output is in
    // The input's length and that of the file now at the output, as the prober reads their
    // packets; below 0 when unknown or when there is no file.
    double inputSeconds = -1, outputSeconds = -1;
};

// Why the end breaks the rule of a full disk, or empty when it keeps it. A job that ended well
// left a file that lasts about as long as its input, never one the disk cut. One that failed
// of nothing but the disk says so in French: "Plus de place sur le disque : il faut environ …
// dans <folder>.", or without the size when the length is unknown, or that the written video
// does not read and was not kept. That the earlier file stays and nothing is left beside it is
// the rule of every job's end (OutputAfterJobProblem).
QString DiskFullEndProblem(const TDiskFullEnd &end);
