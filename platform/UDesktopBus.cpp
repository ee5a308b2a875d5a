#include "UDesktopBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

bool DesktopGivesSessionBus(const QByteArray &address, const QString &runtimeDir)
{
    if (!address.isEmpty())
        return true;
    if (runtimeDir.isEmpty())
        return false;
    struct stat info;
    const QByteArray socket = QFile::encodeName(runtimeDir + QStringLiteral("/bus"));
    return ::stat(socket.constData(), &info) == 0 && S_ISSOCK(info.st_mode)
        && info.st_uid == ::getuid();
}

bool KeepAutolaunchedBusOut()
{
    if (DesktopGivesSessionBus(qgetenv("DBUS_SESSION_BUS_ADDRESS"),
                               qEnvironmentVariable("XDG_RUNTIME_DIR")))
        return false;
    qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArrayLiteral("disabled:"));
    return true;
}

const char *const kDesktopEntryId = "io.github.movarin.Movarin";
const char *const kLauncherAppUri = "application://io.github.movarin.Movarin.desktop";
const char *const kLauncherObjectPath = "/io/github/movarin/Movarin";

namespace {

const QString kNotificationsService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kNotificationsInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kViewAction = QStringLiteral("view");

// The bus, or nothing when there is none (no address, no daemon, no application object).
std::optional<QDBusConnection> SessionBus()
{
    if (!QCoreApplication::instance())
        return std::nullopt;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    return bus;
}

double Clamped(double progress)
{
    return std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
}

} // namespace

// Remembers the notifications that carry the view action, and calls their callback when the
// notification server reports the action. Lives as long as the application object.
class TNotificationActions : public QObject
{
    Q_OBJECT
public:
    static TNotificationActions *Instance(QDBusConnection &bus)
    {
        static QPointer<TNotificationActions> instance;
        if (!instance) {
            instance = new TNotificationActions(QCoreApplication::instance());
            // Only the server's own signals: the service name makes the match rule name its
            // owner as sender.
            bus.connect(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                        QStringLiteral("ActionInvoked"), instance,
                        SLOT(ActionInvoked(uint, QString)));
            bus.connect(kNotificationsService, kNotificationsPath, kNotificationsInterface,
                        QStringLiteral("NotificationClosed"), instance,
                        SLOT(NotificationClosed(uint, uint)));
        }
        return instance;
    }

    void Remember(uint id, std::function<void()> onView) { m_onView.insert(id, std::move(onView)); }

public slots:
    void ActionInvoked(uint id, const QString &actionKey)
    {
        if (actionKey != kViewAction)
            return;
        const std::function<void()> onView = m_onView.take(id);
        if (onView)
            onView();
    }
    void NotificationClosed(uint id, uint /*reason*/) { m_onView.remove(id); }

private:
    using QObject::QObject;

    QHash<uint, std::function<void()>> m_onView;
};

void SendLauncherProgress(double progress, bool visible)
{
    std::optional<QDBusConnection> bus = SessionBus();
    if (!bus)
        return;
    QDBusMessage update = QDBusMessage::createSignal(
        QLatin1String(kLauncherObjectPath), QStringLiteral("com.canonical.Unity.LauncherEntry"),
        QStringLiteral("Update"));
    const QVariantMap properties { { QStringLiteral("progress"), Clamped(progress) },
                                   { QStringLiteral("progress-visible"), visible } };
    update << QString::fromLatin1(kLauncherAppUri) << properties;
    bus->send(update);
}

TLauncherProgress::TLauncherProgress(int intervalMs)
    : m_intervalMs(std::max(0, intervalMs))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        // Never before the interval is over, whatever the timer's rounding.
        const qint64 wait = m_intervalMs - m_lastSent.elapsed();
        if (m_lastSent.isValid() && wait > 0)
            m_timer.start(int(wait));
        else
            SendPending();
    });
}

TLauncherProgress::~TLauncherProgress()
{
    if (m_visible)
        Finish();
}

void TLauncherProgress::Update(double progress)
{
    m_pending = Clamped(progress);
    m_visible = true;
    if (!m_lastSent.isValid() || m_lastSent.elapsed() >= m_intervalMs) {
        SendPending();
        return;
    }
    if (!m_timer.isActive())
        m_timer.start(int(std::max<qint64>(0, m_intervalMs - m_lastSent.elapsed())));
}

void TLauncherProgress::SendPending()
{
    m_timer.stop();
    if (!m_visible)
        return;
    SendLauncherProgress(m_pending, true);
    m_lastSent.start();
}

void TLauncherProgress::Finish()
{
    m_timer.stop();
    m_visible = false;
    m_lastSent.invalidate();
    SendLauncherProgress(m_pending, false);
}

void NotifyJobEnd(const QString &summary, const QString &body, bool withViewAction,
                  std::function<void()> onView)
{
    std::optional<QDBusConnection> bus = SessionBus();
    if (!bus)
        return;
    QDBusMessage notify
        = QDBusMessage::createMethodCall(kNotificationsService, kNotificationsPath,
                                         kNotificationsInterface, QStringLiteral("Notify"));
    const QStringList actions = withViewAction
        ? QStringList { kViewAction, QStringLiteral("Voir la vidéo") }
        : QStringList();
    const QVariantMap hints { { QStringLiteral("desktop-entry"),
                                QString::fromLatin1(kDesktopEntryId) } };
    notify << QStringLiteral("Movarin") << uint(0) << QStringLiteral("movarin") << summary << body
           << actions << hints << int(-1);
    // The window never waits on the notification server; its answer (the id) comes later.
    if (withViewAction && onView) {
        TNotificationActions *pending = TNotificationActions::Instance(*bus);
        auto *watcher = new QDBusPendingCallWatcher(bus->asyncCall(notify), pending);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, pending,
                         [pending, onView = std::move(onView)](QDBusPendingCallWatcher *call) {
                             const QDBusPendingReply<uint> reply = *call;
                             if (!reply.isError())
                                 pending->Remember(reply.value(), onView);
                             call->deleteLater();
                         });
    } else {
        // The id is only needed to match the action; without one the answer is dropped.
        bus->send(notify);
    }
}

#include "UDesktopBus.moc"
