#include "UOutputFile.h"

#include "DTools.h"
#include "UProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kJournalPrefix = QStringLiteral("partial-");
const QString kTemporaryMark = QStringLiteral(".movarin-");
const QString kTemporarySuffix = QStringLiteral(".part");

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

QString TemporaryOutputPath(const QString &output, const QString &tag)
{
    const QFileInfo info(output);
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + kTemporaryMark + tag
                               + kTemporarySuffix);
}

bool IsTemporaryOutputName(const QString &fileName)
{
    return fileName.startsWith(QLatin1Char('.')) && fileName.endsWith(kTemporarySuffix)
        && fileName.contains(kTemporaryMark);
}

void RecordTemporaryOutput(const QString &toolFolder, const QString &temporaryPath)
{
    QSaveFile journal(JournalPath(toolFolder, getpid()));
    if (!journal.open(QIODevice::WriteOnly) || journal.write(temporaryPath.toUtf8()) < 0
        || !journal.commit())
        throw ERunTimeError(QStringLiteral("Impossible d'écrire le fichier %1")
                                .arg(journal.fileName())
                                .toStdString());
}

void ForgetTemporaryOutput(const QString &toolFolder)
{
    QFile::remove(JournalPath(toolFolder, getpid()));
}

QStringList RemoveLeftoverOutputs(const QString &toolFolder)
{
    QStringList removed;
    const QDir folder(toolFolder);
    for (const QString &name :
         folder.entryList({ kJournalPrefix + QLatin1Char('*') }, QDir::Files)) {
        bool ok = false;
        const qint64 pid = name.mid(kJournalPrefix.size()).toLongLong(&ok);
        if (!ok || (pid != getpid() && ProcessRuns(pid)))
            continue;
        QFile journal(folder.filePath(name));
        QString temporary;
        if (journal.open(QIODevice::ReadOnly))
            temporary = QString::fromUtf8(journal.readAll());
        journal.close();
        // Only a file of ours: a journal never removes anything else.
        if (!temporary.isEmpty() && IsTemporaryOutputName(QFileInfo(temporary).fileName())
            && QFile::remove(temporary))
            removed << temporary;
        QFile::remove(journal.fileName());
    }
    return removed;
}

qint64 GetFileSizeKB(const QString &path)
{
    struct stat st;
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        throw ERunTimeError(
            QStringLiteral("Impossible de lire la taille du fichier %1").arg(path).toStdString());
    return st.st_size / 1000;
}
