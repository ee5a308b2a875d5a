#include "LauncherRecorder.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QMetaType>

#include <gtest/gtest.h>

#include <atomic>

namespace {

QString NextConnectionName()
{
    static std::atomic<int> count { 0 };
    return QStringLiteral("launcher-recorder-%1").arg(++count);
}

} // namespace

double LauncherUpdate::Progress() const
{
    const QVariant progress = properties.value(QStringLiteral("progress"));
    return progress.metaType().id() == QMetaType::Double ? progress.toDouble() : -1;
}

bool LauncherUpdate::Visible() const
{
    const QVariant visible = properties.value(QStringLiteral("progress-visible"));
    return visible.metaType().id() == QMetaType::Bool && visible.toBool();
}

void ExpectWellFormed(const LauncherUpdate &u)
{
    EXPECT_EQ(u.path.toStdString(), "/io/github/movarin/Movarin");
    EXPECT_EQ(u.signature.toStdString(), "sa{sv}");
    EXPECT_EQ(u.uri.toStdString(), "application://io.github.movarin.Movarin.desktop");
    EXPECT_EQ(u.properties.value(QStringLiteral("progress")).metaType().id(), QMetaType::Double);
    EXPECT_EQ(u.properties.value(QStringLiteral("progress-visible")).metaType().id(),
              QMetaType::Bool);
    EXPECT_EQ(u.properties.size(), 2);
}

LauncherRecorder::LauncherRecorder(const QString &address)
    : m_name(NextConnectionName())
    , m_bus(QDBusConnection::connectToBus(address, m_name))
{ }

LauncherRecorder::~LauncherRecorder()
{
    QDBusConnection::disconnectFromBus(m_name);
}

bool LauncherRecorder::Listen()
{
    // Any path: an update from another object is seen, and fails the well-formed check.
    return m_bus.isConnected()
        && m_bus.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                         QStringLiteral("Update"), this, SLOT(OnUpdate(QDBusMessage)));
}

bool LauncherRecorder::Ended() const
{
    return !updates.isEmpty() && !updates.back().Visible();
}

bool LauncherRecorder::Sees(const QString &uniqueName) const
{
    return m_bus.interface() && m_bus.interface()->isServiceRegistered(uniqueName).value();
}

void LauncherRecorder::OnUpdate(const QDBusMessage &message)
{
    LauncherUpdate u;
    u.path = message.path();
    u.signature = message.signature();
    const QList<QVariant> args = message.arguments();
    if (args.size() == 2) {
        u.uri = args[0].toString();
        u.properties = qdbus_cast<QVariantMap>(args[1]);
    }
    updates << u;
}
