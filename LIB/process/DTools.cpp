#include "DTools.h"

#include "UChildSpawn.h"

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
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// Waits for the run's child; raises when it cannot be waited for.
TRunOutcome reap(TChildRun &run)
{
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(run.pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    run.pid = -1; // reaped, or lost: never signal this number again
    if (got < 0)
        raiseAt("child wait error", __FILE__, __LINE__);
    return OutcomeOfStatus(status);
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
    if (const int error = OpenRunPipes(run)) {
        outcome.code = error;
        return outcome;
    }
    const int startError = StartChild(run, workDir, argv);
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
    TLineCutter cutter;
    const TLineCutter::TSink deliver = [&](const QString &line) {
        if (list)
            list->append(line);
        if (lineProc)
            lineProc(list, line);
    };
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
                cutter.Feed(chunk.data(), static_cast<std::size_t>(got), deliver);
        }
        if (hooks.idle && millisecondsSince(lastIdle) >= idleMs) {
            hooks.idle();
            lastIdle = TClock::now();
        }
    }
    cutter.Finish(deliver);

    run.closeAll();
    return reap(run);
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
