#pragma once

// Small helpers shared by the process tests: starting and watching our own children.

#include <QString>

#include <cerrno>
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
