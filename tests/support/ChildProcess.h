#pragma once

// Child programs of a test: started with their output out of the way, stopped without ever
// waiting for ever, and polls that give up.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

struct SpawnOptions
{
    std::vector<std::string> env; // "NAME=value" entries added to (or replacing) the test's own
    int keepFd = -1; // a descriptor the child keeps (an X server's -displayfd pipe)
    int outputFd = -1; // becomes the child's standard output instead of /dev/null
    int errorFd = -1; // becomes the child's standard error (before showErrors is looked at)
    bool showErrors = false; // standard error stays the test's
    bool ownProcessGroup = false; // leads a group of its own, so kill(-pid) reaches its children
};

// Starts a program; its standard input and output are /dev/null, its standard error too unless
// asked otherwise or the test's environment sets X11_TEST_VERBOSE. Every other descriptor is
// closed. It dies with the test process. Returns its process id, or -1.
pid_t Spawn(const std::vector<std::string> &argv, const SpawnOptions &options = {});

// Makes the kernel SIGKILL this process when the thread that forked it ends. True when parent
// is still its parent; false when it had already gone (the death signal came too late to fire,
// so the caller should end at once). Safe between fork and exec; a change of user or group
// clears the signal, so call it again after one.
bool DieWithParent(pid_t parent);

// Ends a child of this process: SIGTERM, then SIGKILL once grace has gone by without an end (a
// player may ignore SIGTERM), then reaps it. Returns false when the child could not be reaped
// within a few seconds even after SIGKILL. A pid of 0 or less does nothing.
bool StopChild(pid_t pid, std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

// Runs a program to its end, or stops it (as StopChild does) once timeout has gone by. Its exit
// status, or -1 when it did not end on its own with an exit status.
int RunToEnd(const std::vector<std::string> &argv,
             std::chrono::milliseconds timeout = std::chrono::seconds(120),
             const SpawnOptions &options = {});

// Polls until done() holds or timeout has gone by; done()'s last answer. The caller asserts the
// state after.
bool WaitUntil(const std::function<bool()> &done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The same, letting the Qt event loop run between the polls (timers of a window under test).
bool PumpUntil(const std::function<bool()> &done,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));
