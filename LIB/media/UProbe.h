#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the program asks the encoder's own prober (ffprobe, carried beside the encoder) and how it
// reads the answer. No process is started here.

// The prober's argument vector, program first: the container's length of the file at path, one
// number on its own line, errors only on the error output.
QStringList ProbeDurationArgs(const QString &probeExe, const QString &path);

// The length in seconds from the prober's lines: the first line that is a plain decimal number
// of at least 0 ("4.040000"); none when no line is ("N/A", an error line, nothing).
std::optional<double> ParseProbedDuration(const QStringList &lines);
