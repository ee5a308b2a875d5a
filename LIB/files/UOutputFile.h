#pragma once

#include <QString>
#include <QStringList>

// Where the encoder writes and how its file becomes the output.
//
// The encoder writes a temporary file beside the output. A job that ends well renames it over
// the output in one step; a failure removes it and leaves an earlier output untouched; a stop by
// the user keeps what was written beside the output, under its own name (PartialOutputPath). While
// the temporary file exists, a journal in the tool folder names it, so that a copy of the program
// that was killed does not leave it behind: the next start removes what the journals of dead copies
// name.

// A path as the user typed it, made absolute against folder when it is relative; empty stays
// empty. "." and ".." parts are resolved.
QString ResolveUserPath(const QString &path, const QString &folder);

// The temporary file for output: a hidden name in the output's folder that says whose it is
// ("." + the output's file name + ".movarin-" + tag + ".part"). The name fits in NAME_MAX
// bytes (as QFile::encodeName writes it): for a long output name only its first whole
// characters are copied.
QString TemporaryOutputPath(const QString &output, const QString &tag);
// Where a stopped job's file goes when it is kept, beside the output and never over it: "clip
// (partielle).mp4" for "clip.mp4". Fits in a folder entry whatever the output's length.
QString PartialOutputPath(const QString &output);
// Where two passes keep their log for the job writing temporaryPath: beside it, hidden, named
// after its tag (".movarin-<tag>.passe"; the encoder adds its own endings), so that it goes
// with the temporary file, and a killed job's is removed with it at the next start. Empty for a
// path TemporaryOutputPath did not make.
QString PassLogPath(const QString &temporaryPath);

// True for names made by TemporaryOutputPath.
bool IsTemporaryOutputName(const QString &fileName);

// This process's journal in toolFolder names temporaryPath too (one line for each temporary file
// of the jobs under way). Raises ERunTimeError when it cannot be written.
void RecordTemporaryOutput(const QString &toolFolder, const QString &temporaryPath);
// The journal no longer names temporaryPath; it goes when it names none.
void ForgetTemporaryOutput(const QString &toolFolder, const QString &temporaryPath);
// Removes the temporary files named by the journals of processes that no longer run, and those
// journals. Returns the temporary files removed.
QStringList RemoveLeftoverOutputs(const QString &toolFolder);
// The same for a tool folder whose copy of the program is known to be gone: every journal
// there counts, whatever process number it names (numbers are reused).
QStringList RemoveJournalledOutputs(const QString &toolFolder);

// The file's size in thousands of bytes, rounded down; raises ERunTimeError when it cannot be
// read. 64-bit, so inputs of 2 GiB and more are sized too.
qint64 GetFileSizeKB(const QString &path);
