/*
 * Works out where the videos of a batch are written and builds the French texts that describe a
 * batch to the user. Planning is a pure function of its arguments: the disk is consulted only
 * through the exists callback, and nothing is created or reserved. The text builders keep no
 * state, and they turn positions counted from 0 into numbers counted from 1.
 */
#include "UBatchRules.h"

#include "UPathRules.h"

#include <QDir>
#include <QSet>

namespace {

// The base name a single video's output takes; a name that is all extension (".mov") keeps it
// whole, so that its output is not a hidden file.
QString OutputBase(const QString &input)
{
    const QString base = BaseNameWithoutExtension(input);
    return base.isEmpty() ? FileNamePart(input) : base;
}

QString Joined(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

QList<TBatchItem> PlanBatchOutputs(const QStringList &inputs, const QString &folder,
                                   const QString &extension,
                                   const std::function<bool(const QString &)> &exists)
{
    // Paths compared as the file system names them: "a/./b" and "a/b" are one file.
    QSet<QString> taken;
    // Every input goes in before any output is chosen, so an output can't land on an input that
    // comes later in the list.
    for (const QString &input : inputs)
        taken.insert(QDir::cleanPath(input));
    QList<TBatchItem> items;
    for (const QString &input : inputs) {
        const QString base = OutputBase(input);
        QString output = Joined(folder, base + extension);
        // For a/x.mov and b/x.avi sent to /o as .flv, the first takes /o/x.flv; the second finds
        // it taken and gets "/o/x (2).flv".
        for (int n = 2; taken.contains(QDir::cleanPath(output)); ++n)
            output = Joined(folder, QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(extension));
        taken.insert(QDir::cleanPath(output));
        // Asked of the final name only: a file already there sets the mark but never changes the
        // name.
        items.append({ input, output, exists(output) });
    }
    return items;
}

QString BatchInputText(const QStringList &inputs)
{
    if (inputs.size() == 1)
        return inputs.front();
    QStringList names;
    for (qsizetype i = 0; i < inputs.size() && i < 2; ++i)
        names << FileNamePart(inputs[i]);
    if (inputs.size() > 2)
        names << QStringLiteral("…");
    return QStringLiteral("%1 vidéos : %2")
        .arg(inputs.size())
        .arg(names.join(QStringLiteral(", ")));
}

QString ReplaceQuestion(int existing)
{
    return existing == 1 ? QStringLiteral("Remplacer la vidéo existante ?")
                         : QStringLiteral("Remplacer les %1 vidéos existantes ?").arg(existing);
}

QString BatchStatusText(int index, int count, const QString &input, const QString &videoStatus)
{
    QString text
        = QStringLiteral("Vidéo %1/%2 · %3").arg(index + 1).arg(count).arg(FileNamePart(input));
    if (!videoStatus.isEmpty())
        text += QStringLiteral(" · ") + videoStatus;
    return text;
}

QString BatchEndText(int converted, int failed)
{
    // French keeps the singular for zero as well: "0 vidéo convertie".
    QString text = converted <= 1 ? QStringLiteral("%1 vidéo convertie").arg(converted)
                                  : QStringLiteral("%1 vidéos converties").arg(converted);
    if (failed > 0)
        text += QStringLiteral(", %1 en échec").arg(failed);
    return text;
}
