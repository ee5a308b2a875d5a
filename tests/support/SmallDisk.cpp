#include "SmallDisk.h"

#include <QByteArray>
#include <QFile>

#include <sys/mount.h>
#include <unistd.h>

SmallDisk::SmallDisk(const char *size)
{
    if (!m_dir.isValid() || ::geteuid() != 0)
        return;
    const QByteArray options = QByteArray("size=") + size + ",mode=0755";
    m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0,
                        options.constData())
        == 0;
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}
