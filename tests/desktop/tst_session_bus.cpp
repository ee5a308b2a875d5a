// When the desktop gives a session bus, and what the program does where it gives none.
#include "UDesktopBus.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A listening socket at path, as a bus daemon leaves one; -1 when it cannot be made.
int ListenAt(const QString &path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    if (fd < 0 || encoded.size() >= qsizetype(sizeof address.sun_path))
        return -1;
    std::memcpy(address.sun_path, encoded.constData(), encoded.size());
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || listen(fd, 1) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

enum class Runtime { None, Empty, WithSocket, WithFile, WithFolder };

struct BusCase
{
    const char *name;
    const char *address;
    Runtime runtime;
    bool given;
};

class SessionBusGiven : public testing::TestWithParam<BusCase>
{
};

TEST_P(SessionBusGiven, ByTheAddressOrTheRuntimeSocket)
{
    const BusCase &c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int fd = -1;
    QString runtime = c.runtime == Runtime::None ? QString() : dir.path();
    const QString bus = dir.filePath("bus");
    switch (c.runtime) {
    case Runtime::WithSocket:
        fd = ListenAt(bus);
        ASSERT_GE(fd, 0);
        break;
    case Runtime::WithFile: {
        QFile file(bus);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        break;
    }
    case Runtime::WithFolder:
        ASSERT_TRUE(QDir(dir.path()).mkdir("bus"));
        break;
    case Runtime::None:
    case Runtime::Empty:
        break;
    }
    EXPECT_EQ(DesktopGivesSessionBus(QByteArray(c.address), runtime), c.given);
    if (fd >= 0)
        close(fd);
}

const BusCase kBusCases[] = {
    { "AddressGiven", "unix:path=/run/user/1000/bus", Runtime::None, true },
    { "AddressWinsOverAnEmptyRuntime", "unix:abstract=/tmp/dbus-x", Runtime::Empty, true },
    { "RuntimeSocket", "", Runtime::WithSocket, true },
    { "NothingAnywhere", "", Runtime::None, false },
    { "RuntimeWithoutBus", "", Runtime::Empty, false },
    // Only a socket is a bus: a file or a folder of that name is not.
    { "PlainFileNamedBus", "", Runtime::WithFile, false },
    { "FolderNamedBus", "", Runtime::WithFolder, false },
};

INSTANTIATE_TEST_SUITE_P(Desktops, SessionBusGiven, testing::ValuesIn(kBusCases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
