#pragma once

// Small helpers shared by the process tests: starting and watching our own children.

#include "DTools.h"
#include "ProcessTable.h"

#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

// Starts program with no arguments as a child of the test; -1 when it cannot be started.
inline pid_t startChild(const QString &program)
{
    const QByteArray path = program.toLocal8Bit();
    char *argv[] = { const_cast<char *>(path.constData()), nullptr };
    pid_t pid = -1;
    return posix_spawn(&pid, path.constData(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

// Waits for one child of the test and returns its raw status.
inline int waitChild(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    return status;
}

// True when the test process has no child at all, running or zombie.
inline bool noChildLeft()
{
    int status = 0;
    return waitpid(-1, &status, WNOHANG) < 0 && errno == ECHILD;
}

// True while pid runs the program whose file is program (a zombie no longer runs anything,
// and a number taken again by another program does not count).
inline bool runsProgram(pid_t pid, const QString &program)
{
    const QString exe = ExecutableOf(pid);
    return !exe.isEmpty() && exe == QFileInfo(program).canonicalFilePath();
}

// Waits, a bounded time, until pid no longer runs program; true when it has stopped.
inline bool stopsRunning(pid_t pid, const QString &program, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (runsProgram(pid, program)) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        usleep(10000);
    }
    return true;
}

// Hooks for a run that no test may let hang: the child is killed once the bound has passed.
// Counts the hook calls and keeps the child's pid; extra work can be added to either hook.
struct TBoundedRun
{
    pid_t child = -1;
    int startedCalls = 0;
    int idleCalls = 0;
    std::function<void(pid_t)> onStarted;
    std::function<void()> onIdle;
    std::chrono::steady_clock::time_point deadline
        = std::chrono::steady_clock::now() + std::chrono::seconds(30);

    TRunHooks hooks()
    {
        TRunHooks h;
        h.started = [this](pid_t pid) {
            child = pid;
            ++startedCalls;
            if (onStarted)
                onStarted(pid);
        };
        h.idle = [this] {
            ++idleCalls;
            if (std::chrono::steady_clock::now() > deadline && child > 0)
                ::kill(child, SIGKILL);
            if (onIdle)
                onIdle();
        };
        return h;
    }
};
