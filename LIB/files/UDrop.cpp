#include "UDrop.h"

#include <QFileInfo>

namespace {

// The local path a URL names when it is a local file naming an existing regular file; else empty.
QString LocalFile(const QUrl &url)
{
    // "file://otherhost/path" names a file on another machine (Qt would give "//otherhost/path").
    const QString host = url.host();
    if (!url.isLocalFile() || !(host.isEmpty() || host == QLatin1String("localhost")))
        return QString();
    // Qt keeps any host in the local path, "localhost" included.
    const QString path = host.isEmpty() ? url.toLocalFile() : url.path(QUrl::FullyDecoded);
    // isFile() follows a link to its target: a link to a video is a video, a link to a folder is
    // a folder.
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

} // namespace

QStringList DroppedInputs(const QList<QUrl> &urls)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        const QString path = LocalFile(url);
        if (path.isEmpty())
            return {};
        paths << path;
    }
    return paths;
}
