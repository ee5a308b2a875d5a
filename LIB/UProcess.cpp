#include "UProcess.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

std::vector<TProcRecord> ProcTable;

namespace {

// The executable's file name of one process, or empty when it cannot be read (another
// user's process, a kernel thread, a process that has just ended).
QString executableName(int procFd, const char *pidText)
{
    const QByteArray link = QByteArray(pidText) + "/exe";
    QByteArray target(4096, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::readlinkat(procFd, link.constData(), target.data(), target.size());
        if (got < 0)
            return QString();
        if (got < target.size()) {
            target.truncate(got);
            break;
        }
        target.resize(target.size() * 2); // the name may have been cut: ask again
    }
    // A running program whose file was deleted or replaced keeps its name.
    static const QByteArray deleted(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    const qsizetype slash = target.lastIndexOf('/');
    return QFile::decodeName(slash < 0 ? target : target.mid(slash + 1));
}

bool isProcessEntry(const char *name)
{
    if (!*name)
        return false;
    for (const char *c = name; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
    }
    return true;
}

// Only ASCII letters change case, so names in other scripts are compared exactly.
QString asciiUpper(const QString &text)
{
    QString upper = text;
    for (QChar &c : upper) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - ('a' - 'A'));
    }
    return upper;
}

} // namespace

void TakeProcessSnapshot()
{
    for (TProcRecord &record : ProcTable)
        record.Name.clear();

    DIR *proc = ::opendir("/proc");
    if (!proc) {
        ProcTable.clear();
        return;
    }
    // Every process is examined, however many are running.
    std::size_t position = 0;
    while (const dirent *entry = ::readdir(proc)) {
        if (!isProcessEntry(entry->d_name))
            continue;
        if (position == ProcTable.size())
            ProcTable.emplace_back();
        TProcRecord &record = ProcTable[position++];
        record.ID = static_cast<quint32>(std::strtoul(entry->d_name, nullptr, 10));
        record.Name = executableName(::dirfd(proc), entry->d_name);
    }
    ::closedir(proc);
    ProcTable.resize(position);
}

void KillProcessByName(const QString &path)
{
    TakeProcessSnapshot();
    const QString target = asciiUpper(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    if (target.isEmpty())
        return; // a folder names no program
    for (const TProcRecord &record : ProcTable) {
        if (!record.Name.isEmpty() && asciiUpper(record.Name) == target)
            ::kill(static_cast<pid_t>(record.ID), SIGKILL); // passed over when not allowed
    }
}
