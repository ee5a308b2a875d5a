#include "UToolSession.h"

#include "DTools.h"
#include "UOutputFile.h"
#include "UPathRules.h"
#include "UProcess.h"
#include "UToolFiles.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Which copy folder still has its copy running is told by an flock(2) lock that the copy holds
// on its folder for its whole life, not by a process number and start time: the kernel drops
// the lock however the copy ends (killed, crashed, its machine restarted), a reused number
// cannot pass for the copy, there is no clock to compare, and two sessions of one process are
// two holders. The number in the folder's name only answers for a folder that is already gone.
struct TToolSession::THeldFolder
{
    THeldFolder(int lockedFd, const QString &folder)
        : fd(lockedFd)
        , path(folder)
    { }
    ~THeldFolder();
    THeldFolder(const THeldFolder &) = delete;
    THeldFolder &operator=(const THeldFolder &) = delete;
    int fd;
    QString path;
};

namespace {

const QString kCopyPrefix = QStringLiteral("copy-");
const char *const kToolNames[] = { "KWPlay.exe", "KWConvert.exe", "pthreadGC2.dll", "KWProbe.exe" };
// Older versions wrote the two passes' log directly in the tool folder.
const QString kPassLogPattern = QStringLiteral("passe-*");
const int kMaxDepth = 8;

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// A folder's own descriptor; a link is never followed.
int openFolder(const QString &path)
{
    return ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Ours alone: a folder of this user that no one else may enter or write.
bool isPrivate(int fd)
{
    struct stat info;
    return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 077) == 0;
}

// The path still names the folder fd was opened on (it was not removed or replaced since).
bool stillAt(int fd, const QString &path)
{
    struct stat held, named;
    return ::fstat(fd, &held) == 0 && ::lstat(encoded(path).constData(), &named) == 0
        && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// The folder at path opened, when it is a private folder of ours; else -1.
int openPrivate(const QString &path)
{
    const int fd = openFolder(path);
    if (fd >= 0 && !isPrivate(fd)) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// Locks the private folder at path when no copy holds it; the locked descriptor, else -1 (held
// by a running copy, not ours, gone, or on a file system without locks: then left alone).
int lockIfUnheld(const QString &path)
{
    const int fd = openPrivate(path);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !stillAt(fd, path)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Empties the folder fd, its subfolders too; links are removed, never followed.
void emptyFolder(int fd, int depth)
{
    const int listing = ::dup(fd);
    if (listing < 0)
        return;
    DIR *dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (!std::strcmp(name, ".") || !std::strcmp(name, ".."))
            continue;
        struct stat info;
        if (::fstatat(fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            if (depth >= kMaxDepth)
                continue;
            const int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
                continue;
            emptyFolder(sub, depth + 1);
            ::close(sub);
            ::unlinkat(fd, name, AT_REMOVEDIR);
        } else {
            ::unlinkat(fd, name, 0);
        }
    }
    ::closedir(dir);
}

// "copy-<pid>-<n>": the process number, else 0 for a name that is no copy folder's.
qint64 copyPid(const QString &name)
{
    static const QRegularExpression shape(QStringLiteral("^copy-([0-9]+)-[0-9]+$"));
    const QRegularExpressionMatch match = shape.match(name);
    return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

// Whether the copy of the folder named name in top may still run: its lock is held (or cannot be
// asked), or, the folder being gone, its process runs.
bool copyRuns(const QString &top, const QString &name)
{
    const QString path = top + name;
    const int fd = lockIfUnheld(path);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    struct stat info;
    if (::lstat(encoded(path).constData(), &info) == 0)
        return true;
    return ProcessRuns(copyPid(name));
}

// The copy folders in top, whatever their state.
QStringList copyFolders(const QString &top)
{
    QStringList folders;
    for (const QString &name : QDir(top).entryList({ kCopyPrefix + QLatin1Char('*') },
                                                   QDir::Dirs | QDir::Hidden | QDir::System))
        if (copyPid(name) > 0)
            folders << name;
    return folders;
}

// A folder's path as the process table writes it (links resolved), with its trailing slash.
QString canonicalFolder(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? folder : canonical + QLatin1Char('/');
}

} // namespace

// The copy's end: its folder goes with it when nothing was left in it.
TToolSession::THeldFolder::~THeldFolder()
{
    if (stillAt(fd, path))
        ::rmdir(encoded(path).constData());
    ::close(fd);
}

void TToolSession::Locate()
{
    static std::atomic<unsigned> serial { 0 };
    const QString top = GetTempDir();
    QString name;
    // A folder already there with this name is a gone copy's that had our number.
    for (int tries = 0; tries < 1000; ++tries) {
        name = kCopyPrefix + QString::number(::getpid()) + QLatin1Char('-')
            + QString::number(serial++);
        struct stat info;
        if (::lstat(encoded(top + name).constData(), &info) != 0)
            break;
    }
    m_top = top;
    m_name = name;
    m_held.reset();
    m_wasHeld = false;
    const QString folder = Folder();
    PlayExe = folder + QLatin1String("KWPlay.exe");
    ConvertExe = folder + QLatin1String("KWConvert.exe");
    PthreadDll = folder + QLatin1String("pthreadGC2.dll");
    ProbeExe = folder + QLatin1String("KWProbe.exe");
    HoldFolder();
}

QString TToolSession::Folder() const
{
    return m_name.isEmpty() ? QString() : m_top + m_name + QLatin1Char('/');
}

int TToolSession::HoldFolder()
{
    if (m_name.isEmpty())
        return ENOENT;
    const QString path = m_top + m_name;
    if (m_held && stillAt(m_held->fd, path))
        return 0;
    m_held.reset();
    // Made once: a folder taken away later is a fault of the system, said when a tool is
    // written out, not hidden. A folder put back by hand is ours once locked. Between the
    // making and the lock, another copy cleaning may take the new folder for a gone copy's and
    // remove it: then it is made again.
    int error = 0;
    for (int tries = 0; tries < 3; ++tries) {
        const bool made = !m_wasHeld && ::mkdir(encoded(path).constData(), 0700) == 0;
        if (!made && !m_wasHeld && errno != EEXIST)
            return errno;
        const int fd = openPrivate(path);
        if (fd < 0)
            return errno == ELOOP || errno == ENOTDIR ? EPERM : errno;
        if (made)
            ::fchmod(fd, 0700); // a restrictive umask may have taken the owner's own rights
        // Where the file system has no locks the folder is used all the same (other copies
        // then leave it alone, taking it for a running copy's).
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        error = locked ? 0 : errno;
        if ((locked || error != EWOULDBLOCK) && stillAt(fd, path)) {
            m_held = std::make_shared<THeldFolder>(fd, path);
            m_wasHeld = true;
            return 0;
        }
        ::close(fd);
        ::usleep(2000);
    }
    return error ? error : EAGAIN;
}

void TToolSession::RequireFolder(const QString &toolPath)
{
    if (const int error = HoldFolder())
        throw ERunTimeError(QStringLiteral("Impossible de créer le fichier %1 (%2)")
                                .arg(toolPath, QString::fromLocal8Bit(std::strerror(error)))
                                .toStdString());
}

bool TToolSession::OtherCopyRuns() const
{
    for (const QString &name : copyFolders(m_top))
        if (name != m_name && copyRuns(m_top, name))
            return true;
    // An older version keeps no folder of its own: it is known by its program's name.
    return OtherProcessNamedRuns(QStringLiteral("movarin"));
}

void TToolSession::RemoveOlderVersionsFiles() const
{
    for (const char *name : kToolNames)
        DeleteToolFile(m_top + QLatin1String(name));
    QDir top(m_top);
    for (const QString &name : top.entryList({ kPassLogPattern }, QDir::Files | QDir::Hidden))
        top.remove(name);
}

void TToolSession::ClearLeftovers()
{
    if (m_top.isEmpty()) {
        StopStrays();
        return;
    }
    RemoveLeftoverOutputs(m_top); // the journals older versions wrote at the top
    // Tools left running by gone copies end before their files go.
    StopStrays();
    for (const QString &name : copyFolders(m_top)) {
        if (name == m_name)
            continue;
        const QString path = m_top + name;
        const int fd = lockIfUnheld(path);
        if (fd < 0)
            continue; // a running copy's
        RemoveJournalledOutputs(path);
        emptyFolder(fd, 0);
        ::rmdir(encoded(path).constData());
        ::close(fd);
    }
    if (!OtherCopyRuns())
        RemoveOlderVersionsFiles();
}

void TToolSession::StopStrays()
{
    const QString top = m_top.isEmpty() ? QString() : canonicalFolder(m_top);
    // A tool run from another copy's folder is that copy's while it runs, also when its parent
    // is not that copy (a player started apart) or when the folder was emptied under it.
    const TSparedProc spared = [&](const QString &executable) {
        if (top.isEmpty() || !executable.startsWith(top))
            return false;
        const QString folder = FolderPart(executable.mid(top.size()));
        const QString name = folder.left(folder.size() - 1);
        if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == m_name
            || copyPid(name) <= 0)
            return false;
        return copyRuns(m_top, name);
    };
    for (const QString &path : { PlayExe, ConvertExe, ProbeExe })
        if (!path.isEmpty())
            KillProcessByName(path, spared);
}

void TToolSession::DeleteToolFiles()
{
    for (const QString &path : { PlayExe, ConvertExe, PthreadDll, ProbeExe })
        if (!path.isEmpty())
            DeleteToolFile(path);
    // The folder itself stays held until the session ends (UMain removes the tool files at its
    // start too, and writes them out again later).
    if (!m_top.isEmpty() && !OtherCopyRuns())
        RemoveOlderVersionsFiles();
}

void TToolSession::ExtractEncoder()
{
    RequireFolder(ConvertExe);
    ExtractTool(QStringLiteral("KWConvert"), ConvertExe);
}

void TToolSession::ExtractPlayer()
{
    RequireFolder(PlayExe);
    ExtractTool(QStringLiteral("KWPlay"), PlayExe); // this player loads no threading library
}

void TToolSession::ExtractProber()
{
    RequireFolder(ProbeExe);
    ExtractTool(QStringLiteral("KWProbe"), ProbeExe);
}
