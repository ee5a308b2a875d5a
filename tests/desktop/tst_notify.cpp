#include "BusDaemon.h"
#include "UDesktopBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTest>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// A notification server of the tests' own: records what it is asked to show and hands out ids.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call
    {
        QString appName;
        uint replacesId = 1;
        QString icon, summary, body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint id = 0;
    };

    QList<Call> calls;

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &icon,
                const QString &summary, const QString &body, const QStringList &actions,
                const QVariantMap &hints, int expireTimeout)
    {
        // Ids far from 0 and from each other, so that a mix-up shows.
        const uint id = 1000 + 17 * uint(calls.size() + 1);
        calls << Call {
            appName, replacesId, icon, summary, body, actions, hints, expireTimeout, id
        };
        return id;
    }
    QStringList GetCapabilities() { return { QStringLiteral("actions"), QStringLiteral("body") }; }
};

// The server's own connection: owns the service name, emits its signals.
class NotificationServer
{
public:
    explicit NotificationServer(const QString &address)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("fake-notifications")))
    { }
    ~NotificationServer()
    {
        m_bus.unregisterService(kService);
        m_bus.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
    }

    bool Register()
    {
        return m_bus.isConnected()
            && m_bus.registerObject(kPath, &fake, QDBusConnection::ExportAllSlots)
            && m_bus.registerService(kService);
    }

    void Emit(const QString &name, const QVariantList &args) { Emit(m_bus, name, args); }
    static void Emit(QDBusConnection &bus, const QString &name, const QVariantList &args)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, name);
        signal.setArguments(args);
        bus.send(signal);
    }

    FakeNotifications fake;

private:
    QDBusConnection m_bus;
};

struct NotifyCase
{
    const char *summary, *body;
    bool withView;
};

const NotifyCase kCases[] = {
    { "Conversion terminée", "vacances d'été.flv", true },
    { "Échec de la conversion", "Impossible de lire la vidéo « a.avi »", false },
    { "Conversion terminée", "%1 <b>gras</b> & co", true },
};

} // namespace

TEST_F(DesktopBus, NotifyCarriesTheJobsEnd)
{
    NotificationServer server(Address());
    ASSERT_TRUE(server.Register());
    int viewed = 0;
    for (const NotifyCase &c : kCases)
        NotifyJobEnd(QString::fromUtf8(c.summary), QString::fromUtf8(c.body), c.withView,
                     [&viewed] { ++viewed; });
    ASSERT_TRUE(WaitUntil([&] { return server.fake.calls.size() >= int(std::size(kCases)); }))
        << server.fake.calls.size() << " calls seen";
    ASSERT_EQ(server.fake.calls.size(), int(std::size(kCases)));
    for (size_t i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(i);
        const FakeNotifications::Call &call = server.fake.calls[int(i)];
        EXPECT_EQ(call.appName.toStdString(), "Movarin");
        EXPECT_EQ(call.replacesId, 0u);
        EXPECT_EQ(call.icon.toStdString(), "movarin");
        EXPECT_EQ(call.summary.toStdString(), kCases[i].summary);
        EXPECT_EQ(call.body.toStdString(), kCases[i].body);
        const QStringList actions = kCases[i].withView
            ? QStringList { QStringLiteral("view"), QStringLiteral("Voir la vidéo") }
            : QStringList();
        EXPECT_EQ(call.actions.join('|').toStdString(), actions.join('|').toStdString());
        EXPECT_EQ(call.hints.keys(), QStringList { QStringLiteral("desktop-entry") });
        EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString().toStdString(),
                  "io.github.movarin.Movarin");
        EXPECT_EQ(call.expireTimeout, -1);
    }
    EXPECT_EQ(viewed, 0);
    // Closed by the user: their callbacks (which refer to this test's counter) are dropped.
    for (const FakeNotifications::Call &call : server.fake.calls)
        server.Emit(QStringLiteral("NotificationClosed"), { call.id, 2u });
    for (const FakeNotifications::Call &call : server.fake.calls)
        server.Emit(QStringLiteral("ActionInvoked"), { call.id, QStringLiteral("view") });
    QTest::qWait(200);
    EXPECT_EQ(viewed, 0);
}

// What the server may report, and which of it starts the preview.
TEST_F(DesktopBus, ViewActionRunsOnlyForItsNotification)
{
    NotificationServer server(Address());
    ASSERT_TRUE(server.Register());
    int first = 0, second = 0, third = 0;
    NotifyJobEnd(QStringLiteral("Conversion terminée"), QStringLiteral("a.flv"), true,
                 [&first] { ++first; });
    NotifyJobEnd(QStringLiteral("Conversion terminée"), QStringLiteral("b.flv"), true,
                 [&second] { ++second; });
    NotifyJobEnd(QStringLiteral("Conversion terminée"), QStringLiteral("c.flv"), true,
                 [&third] { ++third; });
    ASSERT_TRUE(WaitUntil([&] { return server.fake.calls.size() == 3; }));
    const uint idA = server.fake.calls[0].id, idB = server.fake.calls[1].id,
               idC = server.fake.calls[2].id;

    // Anyone but the server may not start the preview: the same signal from another client.
    {
        QDBusConnection stranger
            = QDBusConnection::connectToBus(Address(), QStringLiteral("stranger"));
        ASSERT_TRUE(stranger.isConnected());
        NotificationServer::Emit(stranger, QStringLiteral("ActionInvoked"),
                                 { idA, QStringLiteral("view") });
        // A round trip through the daemon: the stranger's signal is delivered before it returns.
        EXPECT_TRUE(stranger.interface()->isServiceRegistered(kService).value());
        QDBusConnection::disconnectFromBus(QStringLiteral("stranger"));
    }
    // Other actions, unknown ids, a closed notification: nothing.
    server.Emit(QStringLiteral("ActionInvoked"), { idA, QStringLiteral("default") });
    server.Emit(QStringLiteral("ActionInvoked"), { idA + idB + idC, QStringLiteral("view") });
    server.Emit(QStringLiteral("NotificationClosed"), { idC, 2u });
    server.Emit(QStringLiteral("ActionInvoked"), { idC, QStringLiteral("view") });
    // The server's view action on the second: its callback, once, even when reported twice.
    server.Emit(QStringLiteral("ActionInvoked"), { idB, QStringLiteral("view") });
    server.Emit(QStringLiteral("ActionInvoked"), { idB, QStringLiteral("view") });
    ASSERT_TRUE(WaitUntil([&] { return second > 0; }));
    // Everything above went out on the server's connection before this round trip returns, and
    // the client reads its signals in order.
    QTest::qWait(200);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(third, 0);
    // The first one's action still works.
    server.Emit(QStringLiteral("ActionInvoked"), { idA, QStringLiteral("view") });
    ASSERT_TRUE(WaitUntil([&] { return first == 1; }));
    EXPECT_EQ(second, 1);
}

// A bus without a notification service: the call returns, nothing is raised, nothing runs.
TEST_F(DesktopBus, NoNotificationServiceDoesNothing)
{
    ASSERT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value());
    int viewed = 0;
    NotifyJobEnd(QStringLiteral("Conversion terminée"), QStringLiteral("a.flv"), true,
                 [&viewed] { ++viewed; });
    NotifyJobEnd(QStringLiteral("Échec de la conversion"), QStringLiteral("erreur"), false, {});
    QTest::qWait(300);
    EXPECT_EQ(viewed, 0);
}

#include "tst_notify.moc"
