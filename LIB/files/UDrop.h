#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// The inputs a drop on the main window names, in the drop's order: every URL must be a local
// file (file: scheme, no other host) naming an existing regular file (a link to one counts). One
// that does not (a folder, a remote URL, a missing file) refuses the whole drop, and the list is
// empty; so does a drop of nothing.
QStringList DroppedInputs(const QList<QUrl> &urls);
