#pragma once

// Another client of a D-Bus bus that records the launcher updates
// (com.canonical.Unity.LauncherEntry.Update, from any object path), as a dock does.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

struct LauncherUpdate
{
    QString path, signature, uri;
    QVariantMap properties;

    // "progress" when it is a double, else -1.
    double Progress() const;
    // "progress-visible" when it is a boolean; false when it is missing or of another type.
    bool Visible() const;
};

// Expects the program's form of an update: its object path, signature "sa{sv}", its desktop
// entry's URI and exactly "progress" (a double) and "progress-visible" (a boolean).
void ExpectWellFormed(const LauncherUpdate &update);

class LauncherRecorder : public QObject
{
    Q_OBJECT
public:
    // Opens a connection of its own (its own name, so several may live at once) to the bus at
    // address.
    explicit LauncherRecorder(const QString &address);
    ~LauncherRecorder() override;
    LauncherRecorder(const LauncherRecorder &) = delete;
    LauncherRecorder &operator=(const LauncherRecorder &) = delete;

    // Subscribes to the updates; false when not connected or the bus refused.
    bool Listen();
    // Whether the latest update hides the progress (the job's end).
    bool Ended() const;
    // Whether a connection with that unique name is on this bus.
    bool Sees(const QString &uniqueName) const;

    // Every update seen, in order; the event loop must run for them to arrive.
    QList<LauncherUpdate> updates;

private slots:
    void OnUpdate(const QDBusMessage &message);

private:
    QString m_name;
    QDBusConnection m_bus;
};
