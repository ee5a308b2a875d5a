/*
 * Treats paths as plain text: cuts them at '/', swaps extensions, builds the dialog's filters and
 * quotes paths for the encoder. Except for DefaultOutputFolder, nothing here asks the file system.
 * BaseNameWithoutExtension, ProposeOutputPath and ProgramNameOf share ChangeExtension, so they
 * agree on where an extension starts. InputDialogFilter writes the "Label|patterns" text that
 * QtNameFilters takes apart.
 */
#include "UPathRules.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

QString FolderPart(const QString &path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString FileNamePart(const QString &path)
{
    // Without a '/', lastIndexOf gives -1 and the cut starts at 0, so the whole text is the name.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

static QString ChangeExtension(const QString &fileName, const QString &extension)
{
    // The last dot counts: "a.tar.gz" with ".flv" gives "a.tar.flv".
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? fileName : fileName.left(dot)) + extension;
}

QString BaseNameWithoutExtension(const QString &path)
{
    return ChangeExtension(FileNamePart(path), QString());
}

QString InitialDirOf(const QString &folder)
{
    // The size test keeps the root folder "/" from becoming empty.
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        return folder.chopped(1);
    return folder;
}

QString ProposeOutputPath(const QString &initialDir, const QString &chosenFile,
                          const QString &extension)
{
    QString out = initialDir;
    if (!out.endsWith(QLatin1Char('/')))
        out += QLatin1Char('/');
    return out + ChangeExtension(FileNamePart(chosenFile), extension);
}

QString ApplicationTitleOf(const QString &fileName)
{
    const QString name = fileName.section(QLatin1Char('.'), 0, 0);
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

QString ProgramNameOf(const QString &fileName)
{
    return ChangeExtension(fileName, QString());
}

QString DefaultOutputFolder(const QString &programFolder)
{
    if (!programFolder.isEmpty() && access(QFile::encodeName(programFolder).constData(), W_OK) == 0)
        return programFolder;
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    if (!videos.isEmpty() && QFileInfo(videos).isDir())
        return videos;
    return QDir::homePath();
}

QStringList QtNameFilters(const QString &filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Labels and patterns come in pairs; a last label without patterns is left out.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        patterns.replaceInStrings(QStringLiteral("*.*"), QStringLiteral("*"));
        // The dialog hides the last parenthesised part, so the label shows as written.
        result << parts[i] + QLatin1String(" (") + patterns.join(QLatin1Char(' '))
                + QLatin1Char(')');
    }
    return result;
}

QString EncoderPathArgument(const QString &path)
{
    // "file:" keeps a path with a colon from being taken for a protocol, and a leading '-'
    // from being taken for an option.
    return QLatin1String("file:") + path;
}

QString FilterPathArgument(const QString &path)
{
    // Each pass puts a backslash before its special characters, and the second also doubles the
    // backslashes of the first: "a:b" becomes "a\:b", then "a\\:b". The description parser undoes
    // the second pass and the option parser the first, so the order matters.
    const auto escaped = [](const QString &text, QLatin1String special) {
        QString out;
        // At worst each character gains a backslash.
        out.reserve(text.size() * 2);
        for (const QChar c : text) {
            if (special.contains(c))
                out += QLatin1Char('\\');
            out += c;
        }
        return out;
    };
    // First as the option's value, then as a part of the filter description.
    return escaped(escaped(path, QLatin1String("\\':")), QLatin1String("\\'[],;"));
}

QString InputDialogFilter()
{
    static const char *const kTypes[]
        = { "vob", "avi", "mpg", "mpeg", "mp4",  "mov", "wmv", "mkv", "webm", "flv",
            "3gp", "3g2", "ts",  "mts",  "m2ts", "ogv", "ogg", "m4v", "asf",  "dv" };
    QStringList patterns;
    for (const char *type : kTypes)
        patterns << QStringLiteral("*.") + QLatin1String(type);
    for (const char *type : kTypes)
        patterns << QStringLiteral("*.") + QString::fromLatin1(type).toUpper();
    // The label may hold ';' and ',' because QtNameFilters splits at '|' first and looks for ';'
    // in the pattern parts alone.
    return QStringLiteral("Fichiers vidéos (*.vob;*.avi;*.mpg;*.mpeg;*.mp4,*.mov,*.wmv)|")
        + patterns.join(QLatin1Char(';')) + QStringLiteral("|Tous les fichiers|*.*");
}
