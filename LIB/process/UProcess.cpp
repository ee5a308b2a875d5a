#include "UProcess.h"

#include "UText.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

std::vector<TProcRecord> ProcTable;

namespace {

// The executable's path of one process (pidText relative to procFd), or empty when it cannot be
// read (another user's process, a kernel thread, a process that has just ended).
QString executablePath(int procFd, const char *pidText)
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
    return QFile::decodeName(target);
}

QString fileNamePart(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString executableName(int procFd, const char *pidText)
{
    return fileNamePart(executablePath(procFd, pidText));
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

// The parent process of pid from /proc/<pid>/stat, or 0 when it cannot be read. The command
// name in that file is in parentheses and may itself hold ") ", so the fields are read after
// the last ')'.
pid_t parentOf(quint32 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return 0;
    const QByteArray text = stat.read(4096);
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0)
        return 0;
    // After the name: " <state> <ppid> ..."
    const QList<QByteArray> fields = text.mid(close + 1).simplified().split(' ');
    if (fields.size() < 2)
        return 0;
    bool ok = false;
    const long parent = fields.at(1).toLong(&ok);
    return ok && parent > 0 ? static_cast<pid_t>(parent) : 0;
}

// A tool process started by another running copy of the program belongs to that copy.
bool belongsToAnotherCopy(quint32 pid)
{
    const pid_t parent = parentOf(pid);
    if (parent <= 0 || parent == ::getpid())
        return false;
    const QByteArray parentDir = "/proc/" + QByteArray::number(static_cast<qlonglong>(parent));
    return executableName(AT_FDCWD, parentDir.constData()) == QLatin1String("movarin");
}

} // namespace

void TakeProcessSnapshot()
{
    for (TProcRecord &record : ProcTable) {
        record.Name.clear();
        record.Path.clear();
    }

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
        record.Path = executablePath(::dirfd(proc), entry->d_name);
        record.Name = fileNamePart(record.Path);
    }
    ::closedir(proc);
    ProcTable.resize(position);
}

void KillProcess(pid_t pid)
{
    // 0 and negative numbers would reach whole process groups, or every process of the user.
    if (pid > 0)
        ::kill(pid, SIGKILL); // a process already gone is no error here
}

void KillProcessByName(const QString &path)
{
    KillProcessByName(path, TSparedProc());
}

void KillProcessByName(const QString &path, const TSparedProc &spared)
{
    TakeProcessSnapshot();
    const QString target = AsciiUpper(fileNamePart(path));
    if (target.isEmpty())
        return; // a folder names no program
    for (const TProcRecord &record : ProcTable) {
        if (record.Name.isEmpty() || AsciiUpper(record.Name) != target)
            continue;
        if (belongsToAnotherCopy(record.ID) || (spared && spared(record.Path)))
            continue;
        ::kill(static_cast<pid_t>(record.ID), SIGKILL); // passed over when not allowed
    }
}

bool OtherProcessNamedRuns(const QString &name)
{
    TakeProcessSnapshot();
    const quint32 self = static_cast<quint32>(::getpid());
    for (const TProcRecord &record : ProcTable) {
        if (record.ID == self || record.Name != name)
            continue;
        struct stat info;
        const QByteArray dir = "/proc/" + QByteArray::number(record.ID);
        if (::stat(dir.constData(), &info) == 0 && info.st_uid == ::geteuid())
            return true;
    }
    return false;
}

bool ProcessRuns(qint64 pid)
{
    return pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM);
}
