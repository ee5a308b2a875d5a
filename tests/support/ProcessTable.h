#pragma once

// Looks at the process table (/proc) and at this process's own figures.

#include <QString>
#include <QStringList>

#include <chrono>
#include <vector>

#include <sys/types.h>

// Processes whose executable file name is exactly name (those whose executable can be read:
// this user's, or every one for root).
int CountProcessesNamed(const QString &name);

// The command lines (arguments joined by spaces) of the processes counted above.
QStringList CommandLinesNamed(const QString &name);

// Children of this process whose executable file name is exactly name.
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
