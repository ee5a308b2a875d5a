#pragma once

// The real program (or a copy of its start-up with a job under way) run as a child of the test
// with folders of its own; its windows are read from outside with XWindows.h.

#include "ProcessTable.h"

#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// Include after gtest: Xlib's macros (None, Bool, Status ...) would break its headers.
#include "XWindows.h"

inline constexpr char kMainTitle[] = "Convertisseur de vidéos pour internet";

// A settings store, a tool folder (private, as the program requires) and a work folder.
struct ProgramFolders
{
    ProgramFolders();
    QTemporaryDir config, runtime, work;
    // "NAME=value" entries that point the program at them.
    std::vector<std::string> Environment() const;
    // Writes the program's key with one value line in its SETTINGS section.
    bool WriteSetting(const QString &program, const QByteArray &valueLine) const;
    // The names in the tool folder (the tool files, a temporary output's record).
    QStringList ToolFolderEntries() const;
};

// Waits for a child's end until timeout; its wait status, or nothing when it still runs.
std::optional<int> WaitEnd(pid_t pid, std::chrono::milliseconds timeout);
// "exit 1", "signal 11 (core dumped)" ...
std::string DescribeStatus(int status);

// True when the process has loaded a library whose file name contains part (a Qt platform
// plugin): its code is mapped. Qt maps every plugin's file for a moment to read its metadata,
// but not as code.
bool ProcessLoaded(pid_t pid, const std::string &part);
