#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The rules of a batch: several videos converted one after another into one folder. No process
// and no widget here.

// One video of a batch and where it goes.
struct TBatchItem
{
    QString input;
    QString output;
    bool outputExists = false; // a file is there already (the user is asked once for all)
};

// Where each input of a batch goes: folder + the input's base name + extension, the base name as
// a single video's output takes it. An output that would be an input, or that an earlier video
// of the batch takes, gets " (2)", " (3)"… before its extension, so that no video overwrites
// another or an input; a file already there (not an input) keeps its name and is marked, for
// the question. exists tells whether a path names an existing file.
QList<TBatchItem> PlanBatchOutputs(const QStringList &inputs, const QString &folder,
                                   const QString &extension,
                                   const std::function<bool(const QString &)> &exists);

// The input field while it holds a batch: "3 vidéos : plage.mp4, port.mov, …" (the first two
// names); a single input is its path.
QString BatchInputText(const QStringList &inputs);

// The question for outputs already there: "Remplacer la vidéo existante ?" or "Remplacer les
// 2 vidéos existantes ?".
QString ReplaceQuestion(int existing);

// The status of a batch's video: "Vidéo 2/3 · plage.mp4 · " and the video's own status.
QString BatchStatusText(int index, int count, const QString &input, const QString &videoStatus);

// How a batch ended, for the notification: "3 vidéos converties", "1 vidéo convertie",
// "2 vidéos converties, 1 en échec".
QString BatchEndText(int converted, int failed);
