/*
 * Reads the Linux /proc folder once into a plain table, then lets callers pick pids or rows out of
 * that table by parent, program name, state or command line. The filters read no files, so several
 * questions put to one table get answers that agree with each other.
 */
#include "Processes.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

std::vector<TProcess> ScanProcesses()
{
    std::vector<TProcess> table;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &name : names) {
        bool ok = false;
        const pid_t pid = name.toInt(&ok);
        // Folders such as "self" or "sys" are not processes, and their names do not convert to a
        // number.
        if (!ok)
            continue;
        // A process may end between the listing and this open; it is then left out.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...: the name may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        // For "42 (a (b) c) S 1 ..." the last ')' closes the name, so rest starts with "S" (state)
        // and "1" (parent).
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        TProcess process;
        process.pid = pid;
        process.state = rest.value(0).isEmpty() ? '?' : rest.value(0)[0];
        process.parent = pid_t(rest.value(1).toInt());
        QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
        // Linux adds this suffix once the running program's file is deleted; with it the name
        // would match no filter.
        exe.remove(QStringLiteral(" (deleted)"));
        process.exeName = exe.section(QLatin1Char('/'), -1);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // Arguments are separated by zero bytes. An ended process gives an empty text here.
        if (cmdline.open(QIODevice::ReadOnly))
            process.commandLine = QString::fromUtf8(cmdline.readAll())
                                      .split(QChar(0), Qt::SkipEmptyParts)
                                      .join(QLatin1Char(' '));
        table.push_back(process);
    }
    return table;
}

std::vector<pid_t> ChildrenNamed(const std::vector<TProcess> &table, const QString &exeName)
{
    // Zombies are passed over, since they no longer run; ZombieChildren picks them out.
    std::vector<pid_t> pids;
    for (const TProcess &p : table)
        if (p.parent == getpid() && p.exeName == exeName && p.state != 'Z')
            pids.push_back(p.pid);
    return pids;
}

std::vector<pid_t> NamedWithArgument(const std::vector<TProcess> &table, const QString &exeName,
                                     const QString &text)
{
    std::vector<pid_t> pids;
    for (const TProcess &p : table)
        if (p.exeName == exeName && p.state != 'Z' && p.commandLine.contains(text))
            pids.push_back(p.pid);
    return pids;
}

std::vector<TProcess> ZombieChildren(const std::vector<TProcess> &table)
{
    std::vector<TProcess> zombies;
    for (const TProcess &p : table)
        if (p.parent == getpid() && p.state == 'Z')
            zombies.push_back(p);
    return zombies;
}

std::vector<pid_t> WithArgument(const std::vector<TProcess> &table, const QString &text)
{
    std::vector<pid_t> pids;
    // This process is excluded because its own arguments may hold the same text.
    for (const TProcess &p : table)
        if (p.pid != getpid() && p.commandLine.contains(text))
            pids.push_back(p.pid);
    return pids;
}
