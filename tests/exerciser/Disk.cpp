/*
 * Gives a test run a tmpfs of limited size in a private mount namespace, and lets it be filled on
 * demand. Mounting comes first and reports failure as text, with an empty string for success.
 * Filling appends to a file until the kernel answers ENOSPC, then shortens that file to leave a
 * chosen slack and measures what is free.
 */
#include "Disk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

QString ErrnoText(const char *what)
{
    // Reads errno, so call it straight after the failing call, before anything else can change it.
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(strerror(errno)));
}

} // namespace

QString MountSmallDisk(const QString &folder, qint64 bytes, uid_t owner, gid_t group)
{
    if (geteuid() != 0)
        return QStringLiteral("not root");
    if (unshare(CLONE_NEWNS) != 0)
        return ErrnoText("unshare");
    // What this process mounts stays its own and never reaches the machine's mount table.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return ErrnoText("mount --make-rprivate /");
    QStringList made;
    // Walks up to the nearest existing ancestor, prepending so parents are made first: with only
    // /a present, /a/b/c gives /a/b, then /a/b/c.
    for (QString at = QDir::cleanPath(folder); !QFileInfo::exists(at); at = QFileInfo(at).path())
        made.prepend(at);
    for (const QString &path : made) {
        const QByteArray name = QFile::encodeName(path);
        if (mkdir(name.constData(), 0755) != 0 || chown(name.constData(), owner, group) != 0)
            return ErrnoText("mkdir");
    }
    const QByteArray options = QStringLiteral("size=%1,mode=0755,uid=%2,gid=%3")
                                   .arg(bytes)
                                   .arg(owner)
                                   .arg(group)
                                   .toLatin1();
    if (mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
              options.constData())
        != 0)
        return ErrnoText("mount tmpfs");
    return {};
}

qint64 FillDisk(const QString &path, qint64 slackBytes, QString *error)
{
    const int fd = open(QFile::encodeName(path).constData(),
                        O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = ErrnoText("open");
        return -1;
    }
    static const QByteArray chunk(1 << 20, 'x');
    // A disk of several gigabytes is not the small one: the machine's memory is not filled.
    constexpr qint64 kMostBytes = qint64(4) << 30;
    for (qint64 total = 0;;) {
        const ssize_t written = write(fd, chunk.constData(), size_t(chunk.size()));
        // A short write counts as progress; the next one then meets ENOSPC. At 1 MiB a write, the
        // 4096th full one reaches the limit and ends in the error below.
        if (written > 0 && (total += written) < kMostBytes)
            continue;
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == ENOSPC)
            break;
        *error = written < 0 ? ErrnoText("write") : QStringLiteral("the disk does not fill");
        close(fd);
        return -1;
    }
    if (slackBytes > 0) {
        const off_t size = lseek(fd, 0, SEEK_END);
        // Slack larger than the file empties it instead of giving a negative length.
        if (size < 0 || ftruncate(fd, std::max<off_t>(0, size - off_t(slackBytes))) != 0) {
            *error = ErrnoText("ftruncate");
            close(fd);
            return -1;
        }
    }
    close(fd);
    return FreeBytes(path);
}

qint64 FreeBytes(const QString &path)
{
    struct statvfs disk;
    if (statvfs(QFile::encodeName(path).constData(), &disk) != 0)
        return -1;
    // Widened before multiplying: 16 blocks of 4096 give 65536 bytes.
    return qint64(disk.f_bavail) * qint64(disk.f_frsize);
}
