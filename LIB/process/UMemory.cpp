/*
 * Takes page counts from the kernel and multiplies them by the page size to get bytes.
 */
#include "UMemory.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

std::optional<qint64> ResidentBytes(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly))
        return std::nullopt;
    // "size resident shared text lib data dt", in pages.
    const QList<QByteArray> fields = statm.readLine(256).simplified().split(' ');
    bool ok = false;
    // With fewer than two fields ok stays false, so the check below returns none rather than 0.
    const qint64 pages = fields.size() > 1 ? fields.at(1).toLongLong(&ok) : 0;
    const long pageBytes = ::sysconf(_SC_PAGESIZE);
    if (!ok || pages < 0 || pageBytes <= 0)
        return std::nullopt;
    return pages * pageBytes;
}

qint64 PhysicalMemoryBytes()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageBytes = ::sysconf(_SC_PAGESIZE);
    // Widened before multiplying, so a 32-bit long cannot overflow; sysconf's -1 gives 0.
    return pages > 0 && pageBytes > 0 ? qint64(pages) * pageBytes : 0;
}
