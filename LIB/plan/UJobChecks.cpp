#include "UJobChecks.h"

#include "UOutputFile.h"
#include "UPathRules.h"
#include "USizeBudget.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

bool FileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

bool DirectoryExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// The same file whatever the spelling of its path: same device and inode, or the same path.
bool SameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    if (stat(QFile::encodeName(a).constData(), &sa) == 0
        && stat(QFile::encodeName(b).constData(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

QString Refusal(const TJobCheck &check, const TConversionSettings &settings)
{
    if (!FileExists(check.input))
        return QStringLiteral("Absence fichier à convertir : ") + check.input;
    if (check.output.endsWith(QLatin1Char('/')) || QFileInfo(check.output).isDir())
        return QStringLiteral("La destination est un dossier : ") + check.output;
    const QString folder = FolderPart(check.output);
    if (!DirectoryExists(folder))
        return QStringLiteral("Absence répertoire de destination : ") + folder;
    // The job replaces its output: never the video it reads.
    if (SameFile(check.input, check.output))
        return QStringLiteral("La vidéo à convertir ne peut pas être remplacée : ") + check.output;
    // Settings the encoder cannot take are said here, in French, not by the encoder.
    return SettingsProblem(settings);
}

} // namespace

TJobCheck CheckJob(const TJobRequest &request)
{
    TJobCheck check;
    // A relative path means the folder the user would expect: the dialogs' folders.
    check.input = ResolveUserPath(request.inputText, request.inputFolder);
    check.output = ResolveUserPath(request.outputText, request.outputFolder);
    check.refusal = Refusal(check, request.settings);
    return check;
}

QString LowSpaceQuestion(qint64 expectedBytes, qint64 availableBytes, const QString &folder)
{
    if (expectedBytes <= 0 || availableBytes < 0 || availableBytes >= expectedBytes)
        return QString();
    return QStringLiteral("Il reste %1 sur le disque de %2 ; la vidéo en demande environ %3. "
                          "Convertir quand même ?")
        .arg(availableBytes > 0 ? SizeText(availableBytes) : QStringLiteral("0 ko"), folder,
             SizeText(expectedBytes));
}
