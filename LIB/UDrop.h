#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// The input a drop on the main window names: the local path when exactly one URL is dropped and
// it is a local file (file: scheme) naming an existing regular file. Empty otherwise: several
// files, a folder, a remote URL, a missing file, nothing.
QString DroppedInput(const QList<QUrl> &urls);
