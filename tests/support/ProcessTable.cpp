#include "ProcessTable.h"

#include "ChildProcess.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <optional>

#include <unistd.h>

namespace {

QStringList ReadArguments(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QChar(0), Qt::SkipEmptyParts);
}

struct StatFields
{
    char state;
    pid_t parent;
};

std::optional<StatFields> ReadStat(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    // pid (comm) state ppid ...: comm may hold spaces and parentheses, so read after the last
    // ')'.
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> rest = line.mid(close + 2).split(' ');
    const QByteArray state = rest.value(0);
    return StatFields { state.isEmpty() ? '?' : state[0], pid_t(rest.value(1).toInt()) };
}

} // namespace

std::vector<ProcessEntry> ScanProcesses(ScanCommandLines commandLines)
{
    std::vector<ProcessEntry> table;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &name : names) {
        bool ok = false;
        const pid_t pid = name.toInt(&ok);
        if (!ok)
            continue;
        const std::optional<StatFields> stat = ReadStat(pid);
        if (!stat)
            continue;
        ProcessEntry entry;
        entry.pid = pid;
        entry.state = stat->state;
        entry.parent = stat->parent;
        QString exe = ExecutableOf(pid);
        exe.remove(QStringLiteral(" (deleted)"));
        entry.exeName = exe.section(QLatin1Char('/'), -1);
        if (commandLines == ScanCommandLines::Yes) {
            entry.arguments = ReadArguments(pid);
            entry.commandLine = entry.arguments.join(QLatin1Char(' '));
        }
        table.push_back(entry);
    }
    return table;
}

bool ProcessAlive(pid_t pid)
{
    const std::optional<StatFields> stat = ReadStat(pid);
    return stat && stat->state != 'Z';
}

QString ExecutableOf(pid_t pid)
{
    return QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
}

std::vector<pid_t> ChildrenNamed(const std::vector<ProcessEntry> &table, const QString &exeName)
{
    std::vector<pid_t> pids;
    for (const ProcessEntry &p : table)
        if (p.parent == getpid() && p.state != 'Z' && !p.exeName.isEmpty() && p.exeName == exeName)
            pids.push_back(p.pid);
    return pids;
}

std::vector<pid_t> NamedWithArgument(const std::vector<ProcessEntry> &table, const QString &exeName,
                                     const QString &text)
{
    std::vector<pid_t> pids;
    for (const ProcessEntry &p : table)
        if (p.state != 'Z' && !p.exeName.isEmpty() && p.exeName == exeName
            && p.commandLine.contains(text))
            pids.push_back(p.pid);
    return pids;
}

std::vector<ProcessEntry> ZombieChildren(const std::vector<ProcessEntry> &table)
{
    std::vector<ProcessEntry> zombies;
    for (const ProcessEntry &p : table)
        if (p.parent == getpid() && p.state == 'Z')
            zombies.push_back(p);
    return zombies;
}

std::vector<pid_t> WithArgument(const std::vector<ProcessEntry> &table, const QString &text)
{
    std::vector<pid_t> pids;
    for (const ProcessEntry &p : table)
        if (p.pid != getpid() && p.commandLine.contains(text))
            pids.push_back(p.pid);
    return pids;
}

std::vector<pid_t> ProcessesRunning(const QString &path)
{
    std::vector<pid_t> pids;
    for (const ProcessEntry &p : ScanProcesses(ScanCommandLines::Yes))
        if (p.state != 'Z' && !p.arguments.isEmpty() && p.arguments.front() == path)
            pids.push_back(p.pid);
    return pids;
}

int CountProcessesNamed(const QString &name)
{
    int count = 0;
    for (const ProcessEntry &e : ScanProcesses(ScanCommandLines::No))
        count += !e.exeName.isEmpty() && e.exeName == name;
    return count;
}

QStringList CommandLinesNamed(const QString &name)
{
    QStringList lines;
    for (const ProcessEntry &e : ScanProcesses(ScanCommandLines::No)) {
        if (e.exeName.isEmpty() || e.exeName != name)
            continue;
        // Read now, not in the scan: only the processes named need it.
        const QStringList arguments = ReadArguments(e.pid);
        if (!arguments.isEmpty())
            lines << arguments.join(QLatin1Char(' '));
    }
    return lines;
}

std::vector<pid_t> ChildrenNamed(const QString &name)
{
    return ChildrenNamed(ScanProcesses(ScanCommandLines::No), name);
}

int CountZombieChildren()
{
    return int(ZombieChildren(ScanProcesses(ScanCommandLines::No)).size());
}

bool StopProcessesNamed(const QString &name, std::chrono::milliseconds grace)
{
    const auto signalAll = [&](int signal) {
        for (const ProcessEntry &e : ScanProcesses(ScanCommandLines::No)) {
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
