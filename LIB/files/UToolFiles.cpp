/*
 * Copies tool programs from the Qt resources to disk and removes them again. ExtractTool reports
 * each failure through RaiseCannotCreate, while DeleteToolFile ignores them.
 */
#include "UToolFiles.h"

#include "DTools.h"
#include "UText.h"

#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>
#include <unistd.h>

static bool SomethingAt(const QString &path)
{
    struct stat st;
    // lstat looks at a link itself, so even a dangling link counts as something there.
    return lstat(QFile::encodeName(path).constData(), &st) == 0;
}

[[noreturn]] static void RaiseCannotCreate(const QString &path, const QString &reason)
{
    throw ERunTimeError(
        QStringLiteral("Impossible de créer le fichier %1 (%2)").arg(path, reason).toStdString());
}

void ExtractTool(const QString &resourceName, const QString &targetPath)
{
    if (SomethingAt(targetPath))
        return;
    QFile resource(QStringLiteral(":/tools/") + AsciiUpper(resourceName));
    if (!resource.open(QIODevice::ReadOnly))
        RaiseCannotCreate(targetPath, QStringLiteral("ressource %1 absente").arg(resourceName));
    // A throw before commit() destroys this object, which discards the temporary file and leaves
    // nothing at targetPath.
    QSaveFile file(targetPath);
    if (!file.open(QIODevice::WriteOnly))
        RaiseCannotCreate(targetPath, file.errorString());
    const QByteArray bytes = resource.readAll();
    if (file.write(bytes) != bytes.size())
        RaiseCannotCreate(targetPath, file.errorString());
    // Set before commit(), so the file already has its execute right when it appears under its
    // final name.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                             | QFileDevice::ExeOwner))
        RaiseCannotCreate(targetPath, file.errorString());
    if (!file.commit())
        RaiseCannotCreate(targetPath, file.errorString());
}

void DeleteToolFile(const QString &path)
{
    unlink(QFile::encodeName(path).constData());
}
