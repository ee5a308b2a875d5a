#include "UChildSpawn.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

void closeFd(int &fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Keeps a descriptor off 0, 1 and 2: a caller started with a closed standard stream would
// otherwise get a pipe end there, and the child's dup2 onto that number would go wrong.
bool moveAboveStandard(int &fd)
{
    if (fd > STDERR_FILENO)
        return true;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0)
        return false;
    ::close(fd);
    fd = moved;
    return true;
}

bool makePipe(int fds[2])
{
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    if (moveAboveStandard(fds[0]) && moveAboveStandard(fds[1]))
        return true;
    const int saved = errno;
    closeFd(fds[0]);
    closeFd(fds[1]);
    errno = saved;
    return false;
}

// Everything the child needs between fork and exec, prepared beforehand: after fork only
// async-signal-safe calls are allowed (another thread of ours may hold the allocator's lock).
struct TExecPlan
{
    std::vector<QByteArray> encoded;
    std::vector<char *> args;
    QByteArray folder; // empty: stay in the caller's folder
    pid_t parent = -1;
    int inRead = -1;
    int outWrite = -1;
    int errorWrite = -1; // close-on-exec: closed by a successful exec, else carries errno
    int lastFd = 0; // highest descriptor to close where close_range is missing

    TExecPlan(const QString &workDir, const QStringList &argv)
    {
        encoded.reserve(argv.size());
        for (const QString &arg : argv)
            encoded.push_back(QFile::encodeName(arg));
        args.reserve(encoded.size() + 1);
        for (QByteArray &arg : encoded)
            args.push_back(arg.data());
        args.push_back(nullptr);
        folder = QFile::encodeName(workDir);
        parent = ::getpid();
        struct rlimit limit;
        lastFd = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
            ? static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20)) - 1
            : 65535;
    }
};

// Closes the descriptors first to last; where the kernel lacks close_range, one at a time up
// to highest (the descriptor limit).
void closeRange(unsigned first, unsigned last, int highest)
{
    if (first > last)
        return;
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, first, last, 0) == 0)
        return;
#endif
    for (unsigned fd = first; fd <= last && fd <= static_cast<unsigned>(highest); ++fd)
        ::close(static_cast<int>(fd));
}

// The child's side of fork: only async-signal-safe calls, never returns.
[[noreturn]] void execChild(const TExecPlan &plan)
{
    // Every signal back to its default before any is let through, so that none of the
    // caller's handlers runs in this copy of the caller.
    struct sigaction byDefault;
    std::memset(&byDefault, 0, sizeof byDefault);
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            ::sigaction(signal, &byDefault, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // Dies with the runner. A runner that died before this was set never sends the signal, so
    // a child that has already lost it goes no further.
    int error = 0;
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        error = errno;
    else if (::getppid() != plan.parent)
        ::_exit(127);

    if (!error
        && (::dup2(plan.inRead, STDIN_FILENO) < 0 || ::dup2(plan.outWrite, STDOUT_FILENO) < 0
            || ::dup2(plan.outWrite, STDERR_FILENO) < 0))
        error = errno;
    // Nothing else of ours reaches the program, also a descriptor opened without
    // close-on-exec; the error pipe closes itself at exec.
    if (!error) {
        const auto errorFd = static_cast<unsigned>(plan.errorWrite);
        closeRange(STDERR_FILENO + 1, errorFd - 1, plan.lastFd);
        closeRange(errorFd + 1, ~0U, plan.lastFd);
    }
    if (!error && !plan.folder.isEmpty() && ::chdir(plan.folder.constData()) != 0)
        error = errno;
    if (!error) {
        ::execve(plan.args[0], plan.args.data(), environ);
        error = errno;
    }
    while (::write(plan.errorWrite, &error, sizeof error) < 0 && errno == EINTR) { }
    ::_exit(127);
}

} // namespace

TChildRun::~TChildRun()
{
    closeAll();
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    }
}

void TChildRun::closeAll()
{
    closeFd(outRead);
    closeFd(outWrite);
    closeFd(inRead);
    closeFd(inWrite);
}

int OpenRunPipes(TChildRun &run)
{
    int outPipe[2];
    int inPipe[2];
    if (!makePipe(outPipe))
        return errno;
    run.outRead = outPipe[0];
    run.outWrite = outPipe[1];
    if (!makePipe(inPipe))
        return errno;
    run.inRead = inPipe[0];
    run.inWrite = inPipe[1];
    return 0;
}

// Starts the child with the run's pipe ends as its standard streams; returns 0 once the
// program runs, else the errno of the failed attempt (the failed child is reaped).
int StartChild(TChildRun &run, const QString &workDir, const QStringList &argv)
{
    TExecPlan plan(workDir, argv);
    int errorPipe[2];
    if (!makePipe(errorPipe))
        return errno;
    plan.inRead = run.inRead;
    plan.outWrite = run.outWrite;
    plan.errorWrite = errorPipe[1];

    // No signal handler may run in the child before it has reset them all.
    sigset_t all, previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::fork();
    if (pid == 0)
        execChild(plan);
    const int forkError = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    closeFd(errorPipe[1]);
    if (pid < 0) {
        closeFd(errorPipe[0]);
        return forkError;
    }
    run.pid = pid;

    int error = 0;
    ssize_t got;
    do {
        got = ::read(errorPipe[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    closeFd(errorPipe[0]);
    if (got != static_cast<ssize_t>(sizeof error))
        return 0; // closed by exec
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    run.pid = -1;
    return error;
}

TRunOutcome OutcomeOfStatus(int status)
{
    TRunOutcome outcome;
    if (WIFSIGNALED(status)) {
        outcome.kind = TRunOutcome::Kind::Signaled;
        outcome.code = WTERMSIG(status);
    } else {
        outcome.kind = TRunOutcome::Kind::Exited;
        outcome.code = WEXITSTATUS(status);
    }
    return outcome;
}

void TLineCutter::Feed(const char *data, std::size_t size, const TSink &sink)
{
    const char *end = data + size;
    while (data < end) {
        const char *stop = data;
        while (stop < end && *stop != '\r' && *stop != '\n' && *stop != '\0')
            ++stop;
        m_current.append(data, stop - data);
        if (stop == end)
            return;
        if (*stop != '\0') {
            const QString line = QString::fromUtf8(m_current);
            m_current.clear();
            sink(line);
        }
        data = stop + 1;
    }
}

void TLineCutter::Finish(const TSink &sink)
{
    if (m_current.isEmpty())
        return;
    const QString line = QString::fromUtf8(m_current);
    m_current.clear();
    sink(line);
}
