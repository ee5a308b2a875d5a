#pragma once

#include <QString>
#include <QTemporaryDir>

// A real small disk for the tests of a full one: a tmpfs of the given size ("96k") at a fresh
// folder, unmounted at the end. Only root mounts one: Mounted() says whether it is there.
class SmallDisk
{
public:
    explicit SmallDisk(const char *size);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool Mounted() const { return m_mounted; }
    QString FilePath(const QString &name) const { return m_dir.filePath(name); }
    QString Path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};
