#pragma once

// A tool run to its end for the benchmarks: its output, how it ended and how long it took. Safe
// to call from several threads at once (each run is its own QProcess in the calling thread).

#include <QByteArray>
#include <QString>
#include <QStringList>

struct TToolRun
{
    bool ended = false; // ended on its own with status 0 within the bound
    QByteArray out; // standard output
    QByteArray err; // error output
    double seconds = 0; // wall time from start to end
    double cpuSeconds = -1; // user and system time of the tool, when asked for; else below 0
};

// Runs argv[0] with the rest (never through a shell); stopped (SIGKILL) after boundMs.
TToolRun RunTool(const QStringList &argv, int boundMs = 600000);

// The same run bound to the CPUs listed as taskset reads them ("0,1", "2-14"); empty: anywhere.
TToolRun RunToolOn(const QString &cpus, const QStringList &argv, int boundMs = 600000);

// The same, with the tool's processor time read by time(1): on a busy machine other programs
// share the CPUs and lengthen the wall time, not the tool's own time.
TToolRun RunToolTimed(const QString &cpus, const QStringList &argv, int boundMs = 600000);
