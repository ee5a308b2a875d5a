#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

// A private session bus for the tests: "dbus-daemon --session --print-address --nofork", whose
// address is put in DBUS_SESSION_BUS_ADDRESS before the code under test first asks Qt for the
// session bus. Stopped with SIGTERM, then SIGKILL after a short grace.
class BusDaemon
{
public:
    BusDaemon() = default;
    BusDaemon(const BusDaemon &) = delete;
    BusDaemon &operator=(const BusDaemon &) = delete;
    ~BusDaemon() { Stop(); }

    // The program, empty when it is not installed.
    static QString Program();
    // Starts the daemon and reads its address; returns the failure, empty on success.
    QString Start();
    void Stop();
    QString Address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

// The tests that need the bus. Qt keeps its first session-bus connection for the whole process,
// so one daemon serves every test of this fixture and is stopped after the last one.
class DesktopBus : public testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static QString Address();

private:
    static BusDaemon *s_daemon;
    static QString s_failure;
};

// Runs the event loop until done() holds or timeoutMs have passed; returns done().
bool WaitUntil(const std::function<bool()> &done, int timeoutMs = 5000);
