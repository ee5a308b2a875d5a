#pragma once

// The process table as the exerciser checks it: children, zombies, tools of one world.

#include <QString>

#include <vector>

#include <sys/types.h>

struct TProcess
{
    pid_t pid = 0;
    pid_t parent = 0;
    char state = '?';
    QString exeName; // empty when it cannot be read
    QString commandLine; // arguments joined by spaces
};

std::vector<TProcess> ScanProcesses();

// Children of this process named exeName.
std::vector<pid_t> ChildrenNamed(const std::vector<TProcess> &table, const QString &exeName);
// Processes named exeName whose command line holds text (a world's folder).
std::vector<pid_t> NamedWithArgument(const std::vector<TProcess> &table, const QString &exeName,
                                     const QString &text);
// Children of this process that have ended and were not reaped.
std::vector<TProcess> ZombieChildren(const std::vector<TProcess> &table);
// Processes whose command line holds text.
std::vector<pid_t> WithArgument(const std::vector<TProcess> &table, const QString &text);
