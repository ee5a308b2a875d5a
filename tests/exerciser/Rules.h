#pragma once

// The exerciser's judgements that need no window: what an error box may say, and what the
// store file must still hold.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Why the text of an error box is not one a French user can read, or empty when it is: its
// first line, without the paths of the world (which carry accents of their own), must be French
// (an accented letter, or one of the program's openings that have none).
QString BoxTextProblem(const QString &text, const QStringList &worldFolders);

// What the options dialog saved, as the store must then hold it.
struct TSavedSettings
{
    QString frameRate, soundRate, bitRate, format;
    int width = 0, height = 0;
};

// Why the store's bytes break the rules for a store the program could read when the run began,
// or empty when they keep them: they parse, every key and value of another program and the
// hand-written comment are still there, and the settings are those saved last (when saved says
// so). programKey is "HKEY_CURRENT_USER\Software\<name>".
QString StoreProblem(const QByteArray &now, const QByteArray &original, const QString &programKey,
                     const std::optional<TSavedSettings> &saved);
