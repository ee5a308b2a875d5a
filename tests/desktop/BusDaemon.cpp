#include "BusDaemon.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QTest>

namespace {
const int kStartMs = 10000;
const int kGraceMs = 2000;
} // namespace

QString BusDaemon::Program()
{
    return QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
}

QString BusDaemon::Start()
{
    const QString program = Program();
    if (program.isEmpty())
        return QStringLiteral("dbus-daemon is not installed (Debian package dbus-daemon)");
    m_daemon.setProgram(program);
    m_daemon.setArguments({ QStringLiteral("--session"), QStringLiteral("--print-address"),
                            QStringLiteral("--nofork") });
    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.start();
    if (!m_daemon.waitForStarted(kStartMs))
        return QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
    const QDeadlineTimer deadline(kStartMs);
    while (!m_daemon.canReadLine() && !deadline.hasExpired()
           && m_daemon.state() == QProcess::Running)
        m_daemon.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    if (!m_daemon.canReadLine()) {
        Stop();
        return QStringLiteral("dbus-daemon printed no address");
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    return m_address.isEmpty() ? QStringLiteral("dbus-daemon printed an empty address") : QString();
}

void BusDaemon::Stop()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(kGraceMs)) {
        m_daemon.kill();
        m_daemon.waitForFinished(kGraceMs);
    }
}

BusDaemon *DesktopBus::s_daemon = nullptr;
QString DesktopBus::s_failure;

void DesktopBus::SetUpTestSuite()
{
    s_daemon = new BusDaemon;
    s_failure = s_daemon->Start();
    if (s_failure.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", s_daemon->Address().toUtf8());
}

void DesktopBus::TearDownTestSuite()
{
    delete s_daemon;
    s_daemon = nullptr;
}

void DesktopBus::SetUp()
{
    if (BusDaemon::Program().isEmpty())
        GTEST_SKIP() << s_failure.toStdString();
    ASSERT_TRUE(s_failure.isEmpty()) << s_failure.toStdString();
}

QString DesktopBus::Address()
{
    return s_daemon ? s_daemon->Address() : QString();
}

bool WaitUntil(const std::function<bool()> &done, int timeoutMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}
