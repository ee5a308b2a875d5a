#include "DTools.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

// The runner's own failures are reported in the application's assertion style.
[[noreturn]] void raiseAt(const char *message, const char *file, int line)
{
    char text[1024];
    std::snprintf(text, sizeof text, "%s (%s, ligne %d)", message, file, line);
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

// posix_spawn's file actions and attributes, released whatever happens.
struct TSpawnSetup
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    TSpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~TSpawnSetup()
    {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    TSpawnSetup(const TSpawnSetup &) = delete;
    TSpawnSetup &operator=(const TSpawnSetup &) = delete;
};

// Starts the child with the given pipe ends as its standard streams; returns 0 or an errno.
int spawnChild(TChildRun &run, const QString &workDir, const QStringList &argv)
{
    std::vector<QByteArray> encoded;
    encoded.reserve(argv.size());
    for (const QString &arg : argv)
        encoded.push_back(QFile::encodeName(arg));
    std::vector<char *> args;
    args.reserve(encoded.size() + 1);
    for (QByteArray &arg : encoded)
        args.push_back(arg.data());
    args.push_back(nullptr);
    const QByteArray folder = QFile::encodeName(workDir);

    TSpawnSetup setup;
    int error = posix_spawn_file_actions_adddup2(&setup.actions, run.inRead, STDIN_FILENO);
    if (!error)
        error = posix_spawn_file_actions_adddup2(&setup.actions, run.outWrite, STDOUT_FILENO);
    if (!error)
        error = posix_spawn_file_actions_adddup2(&setup.actions, run.outWrite, STDERR_FILENO);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    // Nothing else of ours reaches the child, also a descriptor opened without close-on-exec.
    if (!error)
        error = posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
#endif
    if (!error && !workDir.isEmpty())
        error = posix_spawn_file_actions_addchdir_np(&setup.actions, folder.constData());

    // The child starts with no blocked signal and every signal at its default, whatever the
    // caller's event loop or test harness had set up.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    if (!error)
        error = posix_spawnattr_setsigmask(&setup.attributes, &none);
    if (!error)
        error = posix_spawnattr_setsigdefault(&setup.attributes, &all);
    if (!error)
        error = posix_spawnattr_setflags(&setup.attributes,
                                         POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (error)
        return error;

    pid_t pid = -1;
    error = posix_spawn(&pid, args[0], &setup.actions, &setup.attributes, args.data(), environ);
    if (!error)
        run.pid = pid;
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

} // namespace

TRunOutcome RunCaptured(const QString &workDir, const QStringList &argv, QStringList *list,
                        const TCapturedLineProc &lineProc)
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

    const int spawnError = spawnChild(run, workDir, argv);
    // Only the child holds the write end now, so the pipe ends when the child (and whatever
    // it started) has ended. Our end of its input stays open and is never written.
    closeFd(run.outWrite);
    closeFd(run.inRead);
    if (spawnError) {
        outcome.code = spawnError;
        return outcome;
    }

    QByteArray current;
    for (;;) {
        char byte = 0;
        const ssize_t got = ::read(run.outRead, &byte, 1);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            raiseAt("pipe read error", __FILE__, __LINE__);
        }
        if (byte == '\r' || byte == '\n')
            deliver(current, list, lineProc);
        else if (byte != '\0')
            current.append(byte);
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
