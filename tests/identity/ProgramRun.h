#pragma once

// The real program (or a copy of its start-up with a job under way) run as a child of the test
// with folders of its own, and its windows read from outside through the test's X connection.

#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// Include after gtest: Xlib's macros (None, Bool, Status ...) would break its headers.
#include <X11/Xlib.h>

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

// A process other than a zombie: the pid is in use by a live process.
bool ProcessAlive(pid_t pid);
// Processes whose first argument is exactly path (an encoder started from a tool folder).
std::vector<pid_t> ProcessesRunning(const QString &path);
// True when the process has loaded a library whose file name contains part (a Qt platform
// plugin): its code is mapped. Qt maps every plugin's file for a moment to read its metadata,
// but not as code.
bool ProcessLoaded(pid_t pid, const std::string &part);

// A top-level window of a program as the X server has it, whatever the window manager's frames.
struct ClientWindow
{
    Window client; // the program's window
    Window top; // its frame, or itself when unframed: a child of the root
    bool viewable;
    std::string title; // _NET_WM_NAME
    std::vector<std::string> types; // _NET_WM_WINDOW_TYPE, by name
    bool HasType(const char *name) const;
};
// The top-level windows of every program, bottom to top of the stacking order.
std::vector<ClientWindow> ClientWindows(Display *display);
// Asks the window to close, as a window manager's close button does.
void CloseWindow(Display *display, Window window);
// True when the input focus is on window or on one of its descendants.
bool FocusWithin(Display *display, Window window);
