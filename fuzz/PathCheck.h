#pragma once

// What must hold for any folder and any chosen file: the proposed output lies in the folder,
// ends with ".flv" and keeps the chosen file's base name; and what FieldCheck.h says of any
// text typed in a field.

#include "FieldCheck.h"
#include "UPathRules.h"

#include <QByteArray>
#include <QString>

#include <string>

namespace FuzzCheck {

inline std::string Path(const QString &text)
{
    return "\"" + text.toStdString() + "\"";
}

inline std::string CheckPathSplit(const QString &path)
{
    const QString folder = FolderPart(path), name = FileNamePart(path);
    if (folder + name != path)
        return "folder and file name of " + Path(path) + " do not make the path";
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')))
        return "folder part of " + Path(path) + " does not end with '/'";
    if (name.contains(QLatin1Char('/')))
        return "file name part of " + Path(path) + " holds a '/'";
    const QString base = BaseNameWithoutExtension(path);
    if (!name.startsWith(base))
        return "base name of " + Path(path) + " is not the start of its file name";
    const QString extension = name.mid(base.size());
    if (!extension.isEmpty()
        && (!extension.startsWith(QLatin1Char('.')) || extension.indexOf(QLatin1Char('.'), 1) >= 0))
        return "base name of " + Path(path) + " drops more than the last extension";
    if (extension.isEmpty() && name.contains(QLatin1Char('.')))
        return "base name of " + Path(path) + " keeps its extension";
    return {};
}

inline std::string CheckProposal(const QString &folder, const QString &chosen)
{
    const QString initial = InitialDirOf(folder);
    const bool dropsSlash = folder.size() > 1 && folder.endsWith(QLatin1Char('/'));
    if (initial != (dropsSlash ? folder.chopped(1) : folder))
        return "initial folder of " + Path(folder) + " is " + Path(initial);

    const QString out = ProposeOutputPath(folder, chosen);
    const QString folderWithSlash
        = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    if (!out.endsWith(QLatin1String(".flv")))
        return "proposal " + Path(out) + " does not end with .flv";
    if (!out.startsWith(folder) || FolderPart(out) != folderWithSlash)
        return "proposal " + Path(out) + " does not lie in " + Path(folder);
    if (BaseNameWithoutExtension(out) != BaseNameWithoutExtension(chosen))
        return "proposal " + Path(out) + " does not keep the base name of " + Path(chosen);
    return {};
}

// The fuzzer's bytes: a folder, then after a zero byte the chosen file.
inline std::string CheckPathInput(const QByteArray &bytes)
{
    const qsizetype cut = bytes.indexOf('\0');
    const QString folder = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut));
    const QString chosen = cut < 0 ? QString() : QString::fromUtf8(bytes.mid(cut + 1));
    for (const QString &path : { folder, chosen }) {
        if (std::string why = CheckPathSplit(path); !why.empty())
            return why;
    }
    if (std::string why = CheckProposal(folder, chosen); !why.empty())
        return why;
    // The key and the title come from a file name; any text must give one without harm.
    if (!folder.startsWith(ProgramNameOf(folder)))
        return "program name of " + Path(folder) + " is not the start of its file name";
    ApplicationTitleOf(chosen);
    for (const QString &text : { folder, chosen }) {
        if (std::string why = CheckFilterPath(text); !why.empty())
            return why;
        if (std::string why = CheckTimeText(text); !why.empty())
            return why;
    }
    if (QtNameFilters(folder).size() != folder.split(QLatin1Char('|')).size() / 2)
        return "filter " + Path(folder) + " does not give one name filter per label";
    return {};
}

} // namespace FuzzCheck
