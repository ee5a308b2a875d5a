#pragma once

// Looks at the process table (/proc) and at this process's own figures.

#include <QString>
#include <QStringList>

#include <chrono>
#include <vector>

#include <sys/types.h>

// One process as /proc showed it when the table was read.
struct ProcessEntry
{
    pid_t pid = 0;
    pid_t parent = 0;
    char state = '?'; // R, S, D, Z ... as in /proc/<pid>/stat
    QString exeName; // the executable's file name; empty when it cannot be read
    QStringList arguments; // argv, first the program as started; empty unless asked for
    QString commandLine; // arguments joined by spaces
};

enum class ScanCommandLines { No, Yes };

// Every process /proc lists now (one that ends meanwhile is left out). The executable can be
// read for this user's processes (every one for root), not for zombies.
std::vector<ProcessEntry> ScanProcesses(ScanCommandLines commandLines = ScanCommandLines::Yes);

// A process other than a zombie: the pid is in use by a live process.
bool ProcessAlive(pid_t pid);

// The target of /proc/<pid>/exe as the kernel gives it (" (deleted)" kept), or an empty text
// when it cannot be read (no such process, a zombie, another user's).
QString ExecutableOf(pid_t pid);

// Queries on one reading of the table, so that several of them agree with each other.
// Live children of this process named exeName.
std::vector<pid_t> ChildrenNamed(const std::vector<ProcessEntry> &table, const QString &exeName);
// Live processes named exeName whose command line holds text (a test's folder).
std::vector<pid_t> NamedWithArgument(const std::vector<ProcessEntry> &table, const QString &exeName,
                                     const QString &text);
// Children of this process that have ended and were not reaped.
std::vector<ProcessEntry> ZombieChildren(const std::vector<ProcessEntry> &table);
// Processes other than this one whose command line holds text.
std::vector<pid_t> WithArgument(const std::vector<ProcessEntry> &table, const QString &text);

// Live processes whose first argument is exactly path (a program started from a tool folder).
std::vector<pid_t> ProcessesRunning(const QString &path);

// Processes whose executable file name is exactly name (those whose executable can be read:
// this user's, or every one for root).
int CountProcessesNamed(const QString &name);

// The command lines (arguments joined by spaces) of the processes counted above.
QStringList CommandLinesNamed(const QString &name);

// Live children of this process whose executable file name is exactly name.
std::vector<pid_t> ChildrenNamed(const QString &name);

// Children of this process that have ended and were not reaped.
int CountZombieChildren();

// Ends the processes named name that are not this process's children (a program's detached
// player): SIGTERM, then SIGKILL to those still there after grace. True when none is left
// within a few seconds.
bool StopProcessesNamed(const QString &name,
                        std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

// Descriptors open in this process.
int OpenDescriptorCount();

// Resident memory of this process in KiB (VmRSS), or -1.
qint64 ResidentKiB();
