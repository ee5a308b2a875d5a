#include "ChildProcess.h"

#include <QCoreApplication>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

// Polls for the child's end until deadline; true once it is reaped (or is no child of ours).
bool ReapBefore(pid_t pid, Clock::time_point deadline, int *status)
{
    for (;;) {
        const pid_t done = waitpid(pid, status, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            return true;
        if (Clock::now() >= deadline)
            return false;
        QThread::msleep(5);
    }
}

} // namespace

pid_t Spawn(const std::vector<std::string> &argv, const SpawnOptions &options)
{
    const std::vector<std::string> &env = options.env;
    if (argv.empty())
        return -1;
    // Everything the child needs is made before fork: after it, only calls that are safe in the
    // child of a threaded process.
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> names;
    for (const std::string &entry : env)
        names.push_back(entry.substr(0, entry.find('=') + 1));
    std::vector<char *> envp;
    for (char **e = environ; *e; ++e) {
        bool replaced = false;
        for (const std::string &name : names)
            replaced = replaced || std::strncmp(*e, name.c_str(), name.size()) == 0;
        if (!replaced)
            envp.push_back(*e);
    }
    for (const std::string &entry : env)
        envp.push_back(const_cast<char *>(entry.c_str()));
    envp.push_back(nullptr);
    const bool showErrors = options.showErrors || getenv("X11_TEST_VERBOSE") != nullptr;
    const int keepFd = options.keepFd;
    const int outputFd = options.outputFd;
    const int errorFd = options.errorFd;
    const bool ownGroup = options.ownProcessGroup;
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    if (!DieWithParent(parent))
        _exit(127);
    if (ownGroup)
        setpgid(0, 0);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(outputFd >= 0 ? outputFd : null, STDOUT_FILENO);
    if (errorFd >= 0)
        dup2(errorFd, STDERR_FILENO);
    else if (!showErrors)
        dup2(null, STDERR_FILENO);
    for (int fd = 3; fd < 1024; ++fd) {
        if (fd != keepFd)
            close(fd);
    }
    execve(args[0], args.data(), envp.data());
    _exit(127);
}

bool DieWithParent(pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    return getppid() == parent;
}

bool StopChild(pid_t pid, std::chrono::milliseconds grace)
{
    if (pid <= 0)
        return true;
    int status = 0;
    kill(pid, SIGTERM);
    if (ReapBefore(pid, Clock::now() + grace, &status))
        return true;
    kill(pid, SIGKILL);
    return ReapBefore(pid, Clock::now() + std::chrono::seconds(5), &status);
}

int RunToEnd(const std::vector<std::string> &argv, std::chrono::milliseconds timeout,
             const SpawnOptions &options)
{
    const pid_t pid = Spawn(argv, options);
    if (pid < 0)
        return -1;
    int status = 0;
    if (!ReapBefore(pid, Clock::now() + timeout, &status)) {
        StopChild(pid);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WaitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= deadline)
            return done();
        QThread::msleep(10);
    }
    return true;
}

bool PumpUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() >= deadline)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    return true;
}
