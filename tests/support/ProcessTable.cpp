#include "ProcessTable.h"

#include "ChildProcess.h"

#include <QDir>
#include <QFile>

#include <csignal>

#include <unistd.h>

namespace {

struct Entry
{
    pid_t pid;
    pid_t parent;
    char state;
    QString exeName; // empty when the executable cannot be read
};

std::vector<Entry> Snapshot()
{
    std::vector<Entry> entries;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &name : names) {
        bool ok = false;
        const pid_t pid = name.toInt(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...: comm may hold spaces and parentheses, so read after the
        // last ')'.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        exe.remove(QStringLiteral(" (deleted)"));
        const QByteArray state = rest.value(0);
        entries.push_back({ pid, pid_t(rest.value(1).toInt()), state.isEmpty() ? '?' : state[0],
                            exe.section(QLatin1Char('/'), -1) });
    }
    return entries;
}

} // namespace

int CountProcessesNamed(const QString &name)
{
    int count = 0;
    for (const Entry &e : Snapshot())
        count += !e.exeName.isEmpty() && e.exeName == name;
    return count;
}

QStringList CommandLinesNamed(const QString &name)
{
    QStringList lines;
    for (const Entry &e : Snapshot()) {
        if (e.exeName.isEmpty() || e.exeName != name)
            continue;
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(e.pid));
        if (f.open(QIODevice::ReadOnly))
            lines << QString::fromUtf8(f.readAll())
                         .split(QChar(0), Qt::SkipEmptyParts)
                         .join(QLatin1Char(' '));
    }
    return lines;
}

std::vector<pid_t> ChildrenNamed(const QString &name)
{
    std::vector<pid_t> pids;
    for (const Entry &e : Snapshot()) {
        if (e.parent == getpid() && !e.exeName.isEmpty() && e.exeName == name)
            pids.push_back(e.pid);
    }
    return pids;
}

int CountZombieChildren()
{
    int count = 0;
    for (const Entry &e : Snapshot())
        count += e.state == 'Z' && e.parent == getpid();
    return count;
}

bool StopProcessesNamed(const QString &name, std::chrono::milliseconds grace)
{
    const auto signalAll = [&](int signal) {
        for (const Entry &e : Snapshot()) {
            if (!e.exeName.isEmpty() && e.exeName == name && e.pid != getpid())
                kill(e.pid, signal);
        }
    };
    if (CountProcessesNamed(name) == 0)
        return true;
    signalAll(SIGTERM);
    if (WaitUntil([&] { return CountProcessesNamed(name) == 0; }, grace))
        return true;
    signalAll(SIGKILL);
    return WaitUntil([&] { return CountProcessesNamed(name) == 0; }, std::chrono::seconds(5));
}

int OpenDescriptorCount()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

qint64 ResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}
