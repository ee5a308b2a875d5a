#include "USingleWindow.h"

#include "UDesktopBus.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QVariantList>

const char *const kApplicationBusName = "io.github.movarin.Movarin";
const char *const kApplicationObjectPath = "/io/github/movarin/Movarin";

namespace {

const QString kApplicationInterface = QStringLiteral("org.freedesktop.Application");

} // namespace

QStringList LocalFilesOfUris(const QStringList &uris)
{
    QStringList files;
    for (const QString &uri : uris) {
        const QUrl url(uri, QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QLatin1String("file") || url.hasQuery()
            || url.hasFragment())
            continue;
        // Another machine's file would become a path of this one.
        if (!url.host().isEmpty() && url.host() != QLatin1String("localhost"))
            continue;
        // An escaped '/' or NUL is no character of a file name: decoded, it would name another
        // path than the one the URI spells.
        const QString encodedPath = url.path(QUrl::FullyEncoded);
        if (encodedPath.contains(QLatin1String("%2F"), Qt::CaseInsensitive)
            || encodedPath.contains(QLatin1String("%00")))
            continue;
        const QString path = QUrl(url.toString(QUrl::RemoveAuthority)).toLocalFile();
        if (path.startsWith(QLatin1Char('/')))
            files << QDir::cleanPath(path);
    }
    return files;
}

QStringList UrisOfFiles(const QStringList &files)
{
    QStringList uris;
    for (const QString &file : files)
        uris << QString::fromLatin1(QUrl::fromLocalFile(file).toEncoded());
    return uris;
}

// org.freedesktop.Application on the running copy's object.
class TApplicationAdaptor : public QDBusAbstractAdaptor, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    explicit TApplicationAdaptor(TSingleWindow *owner)
        : QDBusAbstractAdaptor(owner)
        , m_owner(owner)
    { }

public slots:
    void Activate(const QVariantMap & /*platformData*/) { emit m_owner->Activated(); }
    void Open(const QStringList &uris, const QVariantMap & /*platformData*/)
    {
        m_owner->Open(uris);
    }
    // The program offers no action.
    void ActivateAction(const QString &name, const QVariantList & /*parameter*/,
                        const QVariantMap & /*platformData*/)
    {
        sendErrorReply(QDBusError::NotSupported, QStringLiteral("Action inconnue : ") + name);
    }

private:
    TSingleWindow *m_owner;
};

TSingleWindow::TSingleWindow(QObject *parent)
    : QObject(parent)
{ }

// The name goes with the copy's run, so that a later start in this process (or another copy)
// takes it again.
TSingleWindow::~TSingleWindow()
{
    if (!m_owner)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(QString::fromLatin1(kApplicationObjectPath));
    if (bus.interface())
        bus.interface()->unregisterService(QString::fromLatin1(kApplicationBusName));
}

void TSingleWindow::Open(const QStringList &uris)
{
    QStringList files;
    for (const QString &file : LocalFilesOfUris(uris))
        if (QFileInfo(file).isFile())
            files << file;
    if (files.isEmpty())
        emit Activated();
    else
        emit FilesOpened(files);
}

TSingleWindow::Start TSingleWindow::Claim(const QStringList &files, int replyMs)
{
    if (!DesktopGivesSessionBus(qgetenv("DBUS_SESSION_BUS_ADDRESS"),
                                qEnvironmentVariable("XDG_RUNTIME_DIR"))
        || !QCoreApplication::instance())
        return Start::Alone;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return Start::Alone;
    const QString name = QString::fromLatin1(kApplicationBusName);
    const QString path = QString::fromLatin1(kApplicationObjectPath);
    // The object is there before the name: a call that the name draws finds it.
    new TApplicationAdaptor(this);
    if (!bus.registerObject(path, this, QDBusConnection::ExportAdaptors))
        return Start::Alone;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> registered
        = bus.interface()->registerService(name, QDBusConnectionInterface::DontQueueService,
                                           QDBusConnectionInterface::DontAllowReplacement);
    if (registered.isValid() && registered.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_owner = true;
        return Start::First;
    }
    bus.unregisterObject(path);

    QDBusMessage call = QDBusMessage::createMethodCall(name, path, kApplicationInterface,
                                                       files.isEmpty() ? QStringLiteral("Activate")
                                                                       : QStringLiteral("Open"));
    if (!files.isEmpty())
        call << UrisOfFiles(files);
    call << QVariantMap();
    // The other copy answers from its event loop; one that does not (it hangs, or it is gone
    // meanwhile) leaves this one to work alone rather than lose the files.
    const QDBusMessage reply = bus.call(call, QDBus::Block, replyMs);
    return reply.type() == QDBusMessage::ReplyMessage ? Start::HandedOver : Start::Alone;
}

#include "USingleWindow.moc"
