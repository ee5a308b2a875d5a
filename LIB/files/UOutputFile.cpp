#include "UOutputFile.h"

#include "DTools.h"
#include "UProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <climits>
#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kJournalPrefix = QStringLiteral("partial-");
const QString kTemporaryMark = QStringLiteral(".movarin-");
const QString kTemporarySuffix = QStringLiteral(".part");
const QString kPassLogSuffix = QStringLiteral(".passe");

QString JournalPath(const QString &toolFolder, qint64 pid)
{
    return QDir(toolFolder).filePath(kJournalPrefix + QString::number(pid));
}

} // namespace

QString ResolveUserPath(const QString &path, const QString &folder)
{
    if (path.isEmpty())
        return path;
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir(folder).filePath(path);
    // A trailing '/' says "a folder": keep it, cleanPath would drop it.
    QString clean = QDir::cleanPath(absolute);
    if (path.endsWith(QLatin1Char('/')) && !clean.endsWith(QLatin1Char('/')))
        clean += QLatin1Char('/');
    return clean;
}

namespace {

// name, giving up its end (whole characters only) until it takes at most room bytes as a folder
// entry's name.
QString FittedName(QString name, qsizetype room)
{
    if (QFile::encodeName(name).size() <= room)
        return name;
    qsizetype kept = 0, bytes = 0;
    while (kept < name.size()) {
        const qsizetype step = name.at(kept).isHighSurrogate() && kept + 1 < name.size() ? 2 : 1;
        const qsizetype more = QFile::encodeName(name.mid(kept, step)).size();
        if (bytes + more > room)
            break;
        bytes += more;
        kept += step;
    }
    name.truncate(kept);
    return name;
}

} // namespace

QString TemporaryOutputPath(const QString &output, const QString &tag)
{
    const QFileInfo info(output);
    const QString ending = kTemporaryMark + tag + kTemporarySuffix;
    // A folder entry holds at most NAME_MAX bytes: a long output name gives up its end, whole
    // characters only, so that every legal output gets a temporary file that can be made.
    const qsizetype room = NAME_MAX - QFile::encodeName(QLatin1Char('.') + ending).size();
    return info.dir().filePath(QLatin1Char('.') + FittedName(info.fileName(), room) + ending);
}

QString PartialOutputPath(const QString &output)
{
    const QFileInfo info(output);
    const QString name = info.fileName();
    // "clip.mp4" gives "clip (partielle).mp4"; a name without an extension takes the mark at
    // its end; a hidden name's leading dot is no extension.
    qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        dot = name.size();
    const QString mark = QStringLiteral(" (partielle)");
    const QString extension = name.mid(dot);
    const qsizetype room
        = NAME_MAX - QFile::encodeName(mark).size() - QFile::encodeName(extension).size();
    return info.dir().filePath(FittedName(name.left(dot), room) + mark + extension);
}

QString PassLogPath(const QString &temporaryPath)
{
    // Named after the temporary file's tag alone: the encoders add up to 18 bytes of their own
    // ("-0.log.mbtree.temp"), which a long temporary name has no room for.
    const QFileInfo info(temporaryPath);
    const QString name = info.fileName();
    const qsizetype mark = name.lastIndexOf(kTemporaryMark);
    if (!IsTemporaryOutputName(name) || mark < 0)
        return QString();
    const QString tag = name.mid(mark + kTemporaryMark.size()).chopped(kTemporarySuffix.size());
    return info.dir().filePath(kTemporaryMark + tag + kPassLogSuffix);
}

bool IsTemporaryOutputName(const QString &fileName)
{
    return fileName.startsWith(QLatin1Char('.')) && fileName.endsWith(kTemporarySuffix)
        && fileName.contains(kTemporaryMark);
}

namespace {

// The temporary files a journal names, one per line: a batch has several jobs at once. A journal
// of an older version names one, without an end of line.
QStringList JournalLines(const QString &path)
{
    QFile journal(path);
    if (!journal.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(journal.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Writes this process's journal with lines, or removes it when none is left.
bool WriteJournal(const QString &path, const QStringList &lines)
{
    if (lines.isEmpty())
        return QFile::remove(path) || !QFileInfo::exists(path);
    QSaveFile journal(path);
    return journal.open(QIODevice::WriteOnly)
        && journal.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()) >= 0
        && journal.commit();
}

} // namespace

void RecordTemporaryOutput(const QString &toolFolder, const QString &temporaryPath)
{
    const QString path = JournalPath(toolFolder, getpid());
    QStringList lines = JournalLines(path);
    lines.removeAll(temporaryPath);
    if (!WriteJournal(path, lines << temporaryPath))
        throw ERunTimeError(
            QStringLiteral("Impossible d'écrire le fichier %1").arg(path).toStdString());
}

void ForgetTemporaryOutput(const QString &toolFolder, const QString &temporaryPath)
{
    const QString path = JournalPath(toolFolder, getpid());
    QStringList lines = JournalLines(path);
    lines.removeAll(temporaryPath);
    WriteJournal(path, lines);
}

namespace {

// Removes the temporary files named by the journals in toolFolder whose writer is gone
// (gone(pid) is true), and those journals.
QStringList removeJournalled(const QString &toolFolder, const std::function<bool(qint64)> &gone)
{
    QStringList removed;
    const QDir folder(toolFolder);
    for (const QString &name :
         folder.entryList({ kJournalPrefix + QLatin1Char('*') }, QDir::Files)) {
        bool ok = false;
        const qint64 pid = name.mid(kJournalPrefix.size()).toLongLong(&ok);
        if (!ok || !gone(pid))
            continue;
        for (const QString &temporary : JournalLines(folder.filePath(name))) {
            // Only a file of ours: a journal never removes anything else.
            if (IsTemporaryOutputName(QFileInfo(temporary).fileName()) && QFile::remove(temporary))
                removed << temporary;
            // The pass log beside it, with the endings its encoder added.
            if (const QString log = PassLogPath(temporary); !log.isEmpty()) {
                const QFileInfo base(log);
                QDir logFolder = base.dir();
                for (const QString &file : logFolder.entryList(
                         { base.fileName() + QLatin1Char('*') }, QDir::Files | QDir::Hidden))
                    if (logFolder.remove(file))
                        removed << logFolder.filePath(file);
            }
        }
        QFile::remove(folder.filePath(name));
    }
    return removed;
}

} // namespace

QStringList RemoveLeftoverOutputs(const QString &toolFolder)
{
    return removeJournalled(toolFolder,
                            [](qint64 pid) { return pid == getpid() || !ProcessRuns(pid); });
}

QStringList RemoveJournalledOutputs(const QString &toolFolder)
{
    return removeJournalled(toolFolder, [](qint64) { return true; });
}

qint64 GetFileSizeKB(const QString &path)
{
    struct stat st;
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        throw ERunTimeError(
            QStringLiteral("Impossible de lire la taille du fichier %1").arg(path).toStdString());
    return st.st_size / 1000;
}
