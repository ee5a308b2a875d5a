#include "DTools.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// The runner's own failures are reported in the application's assertion style.
[[noreturn]] void raiseAt(const char *message, const char *file, int line)
{
    // The source file's own name: the build machine's folders are no business of the user.
    const char *slash = std::strrchr(file, '/');
    char text[1024];
    std::snprintf(text, sizeof text, "%s (%s, ligne %d)", message, slash ? slash + 1 : file, line);
    throw ERunTimeError(text);
}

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

// The pipe ends and the child of one run. Whatever way the run is left, our ends are closed
// and the child is reaped; one that is still running when the run is abandoned (the line
// procedure threw, the pipe failed) is killed first so that reaping cannot hang.
struct TChildRun
{
    int outRead = -1;
    int outWrite = -1;
    int inRead = -1;
    int inWrite = -1;
    pid_t pid = -1;

    TChildRun() = default;
    TChildRun(const TChildRun &) = delete;
    TChildRun &operator=(const TChildRun &) = delete;

    ~TChildRun()
    {
        closeAll();
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
        }
    }

    void closeAll()
    {
        closeFd(outRead);
        closeFd(outWrite);
        closeFd(inRead);
        closeFd(inWrite);
    }

    TRunOutcome reap()
    {
        int status = 0;
        pid_t got;
        do {
            got = ::waitpid(pid, &status, 0);
        } while (got < 0 && errno == EINTR);
        pid = -1; // reaped, or lost: never signal this number again
        if (got < 0)
            raiseAt("child wait error", __FILE__, __LINE__);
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
};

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

// Starts the child with the run's pipe ends as its standard streams; returns 0 once the
// program runs, else the errno of the failed attempt (the failed child is reaped).
int startChild(TChildRun &run, const QString &workDir, const QStringList &argv)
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

// One line as delivered: added to the list first, then handed to the procedure.
void deliver(QByteArray &bytes, QStringList *list, const TCapturedLineProc &lineProc)
{
    const QString line = QString::fromUtf8(bytes);
    bytes.clear();
    if (list)
        list->append(line);
    if (lineProc)
        lineProc(list, line);
}

// Cuts what one read gave into lines; the raw bytes of an unended line wait in current, so a
// character cut between two reads is decoded whole.
void cutLines(const char *data, std::size_t size, QByteArray &current, QStringList *list,
              const TCapturedLineProc &lineProc)
{
    const char *end = data + size;
    while (data < end) {
        const char *stop = data;
        while (stop < end && *stop != '\r' && *stop != '\n' && *stop != '\0')
            ++stop;
        current.append(data, stop - data);
        if (stop == end)
            return;
        if (*stop != '\0')
            deliver(current, list, lineProc);
        data = stop + 1;
    }
}

using TClock = std::chrono::steady_clock;

int millisecondsSince(TClock::time_point start)
{
    const auto spent
        = std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
    return spent > INT_MAX ? INT_MAX : static_cast<int>(spent);
}

} // namespace

TRunOutcome RunCaptured(const QString &workDir, const QStringList &argv, QStringList *list,
                        const TCapturedLineProc &lineProc, const TRunHooks &hooks)
{
    TRunOutcome outcome; // NotStarted until a child exists
    if (argv.isEmpty() || argv.first().isEmpty()) {
        outcome.code = ENOENT;
        return outcome;
    }

    TChildRun run;
    int outPipe[2];
    int inPipe[2];
    if (!makePipe(outPipe)) {
        outcome.code = errno;
        return outcome;
    }
    run.outRead = outPipe[0];
    run.outWrite = outPipe[1];
    if (!makePipe(inPipe)) {
        outcome.code = errno;
        return outcome;
    }
    run.inRead = inPipe[0];
    run.inWrite = inPipe[1];

    const int startError = startChild(run, workDir, argv);
    // Only the child holds the write end now, so the pipe ends when the child (and whatever
    // it started) has ended. Our end of its input stays open and is never written.
    closeFd(run.outWrite);
    closeFd(run.inRead);
    if (startError) {
        outcome.code = startError;
        return outcome;
    }
    if (hooks.started)
        hooks.started(run.pid);

    constexpr std::size_t ChunkSize = 64 * 1024;
    std::vector<char> chunk(ChunkSize);
    const int idleMs = hooks.idleMs < 1 ? 1 : hooks.idleMs;
    TClock::time_point lastIdle = TClock::now();
    QByteArray current;
    for (;;) {
        const int timeout = hooks.idle ? std::max(0, idleMs - millisecondsSince(lastIdle)) : -1;
        pollfd wait = { run.outRead, POLLIN, 0 };
        const int ready = ::poll(&wait, 1, timeout);
        if (ready < 0 && errno != EINTR)
            raiseAt("pipe read error", __FILE__, __LINE__);
        if (ready > 0) {
            const ssize_t got = ::read(run.outRead, chunk.data(), chunk.size());
            if (got == 0)
                break;
            if (got < 0 && errno != EINTR && errno != EAGAIN)
                raiseAt("pipe read error", __FILE__, __LINE__);
            if (got > 0)
                cutLines(chunk.data(), static_cast<std::size_t>(got), current, list, lineProc);
        }
        if (hooks.idle && millisecondsSince(lastIdle) >= idleMs) {
            hooks.idle();
            lastIdle = TClock::now();
        }
    }
    if (!current.isEmpty())
        deliver(current, list, lineProc);

    run.closeAll();
    return run.reap();
}

namespace {

QString withSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (!path.endsWith(QLatin1Char('/')))
        path.append(QLatin1Char('/'));
    return path;
}

// A real directory (not a link) of ours that no one else may enter or write.
bool isPrivateDir(const struct stat &info, bool exactMode)
{
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    const mode_t mode = info.st_mode & 07777;
    return exactMode ? mode == 0700 : (mode & 077) == 0;
}

std::string localText(const QString &text)
{
    return text.toStdString(); // UTF-8
}

} // namespace

QString GetTempDir()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) {
        struct stat info;
        if (::lstat(QFile::encodeName(runtime).constData(), &info) == 0 && isPrivateDir(info, true))
            return withSlash(runtime);
    }

    QString base = QDir::tempPath();
    if (base.isEmpty()) // Qt gives nothing for a TMPDIR that does not exist: name that one
        base = QDir::cleanPath(qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp")));
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (base == QLatin1String("/"))
        base.clear();
    const QString folder = base + QStringLiteral("/movarin-")
        + QString::number(static_cast<qulonglong>(::geteuid()));
    const QByteArray encoded = QFile::encodeName(folder);

    if (::mkdir(encoded.constData(), 0700) == 0) {
        // A restrictive umask may have taken the owner's own rights away.
        const int fd = ::open(encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            ::fchmod(fd, 0700);
            ::close(fd);
        }
    } else if (errno != EEXIST) {
        throw ERunTimeError(
            localText(QStringLiteral("Impossible de créer le dossier temporaire : ") + folder));
    }
    struct stat info;
    if (::lstat(encoded.constData(), &info) != 0 || !isPrivateDir(info, false))
        throw ERunTimeError(localText(QStringLiteral("Dossier temporaire non sûr : ") + folder));
    return folder + QLatin1Char('/');
}
