#pragma once

// The world's small disk: a tmpfs that only root may mount, in a mount namespace of the
// sequence's own so that it goes with the sequence's last process however that ends, and the
// file that fills it while a job writes.

#include <QString>

#include <sys/types.h>

// Mounts a tmpfs of bytes at folder, owned by owner, in a mount namespace of this process's
// own; the folders it makes on the way are owner's too. Empty when done, else why not. Call it
// before the process starts a thread: a namespace is a thread's.
QString MountSmallDisk(const QString &folder, qint64 bytes, uid_t owner, gid_t group);

// Writes path until the disk refuses a write for want of space, then gives slackBytes of it
// back. The bytes now free on the disk, or below 0 with error saying why.
qint64 FillDisk(const QString &path, qint64 slackBytes, QString *error);

// The bytes an ordinary user may still write on the file system of path; below 0 when unknown.
qint64 FreeBytes(const QString &path);
