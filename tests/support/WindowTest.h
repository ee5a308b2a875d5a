#pragma once

// What the window tests share: a private store and tool folder, a click as the user makes it,
// readable Qt strings in failures.

#include <QString>
#include <QTemporaryDir>

#include <ostream>

class QWidget;

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// Through the application, whose run-time error box catches what a handler raises.
void UserClick(QWidget *button);

// Forgets what an earlier test asked of the stand-in encoder and prober (its FAKE_ENCODER_* and
// FAKE_PROBE_* variables).
void ResetFakeEncoder();

// The status of a job that ended well: "Terminé." and the size of its file ("Terminé. Fichier de
// 2,4 Mo.").
bool IsDoneStatus(const QString &status);

// Points the store (XDG_CONFIG_HOME) and the tool folder (XDG_RUNTIME_DIR, private as the
// program requires) at temporary folders. They are not pointed back afterwards: a later test
// that forgets its own must not reach the user's real settings.
class PrivateEnvironment
{
public:
    PrivateEnvironment();
    PrivateEnvironment(const PrivateEnvironment &) = delete;
    PrivateEnvironment &operator=(const PrivateEnvironment &) = delete;

    // With its trailing '/', as the program joins tool names to it.
    QString ToolDir() const { return m_runtime.path() + QLatin1Char('/'); }
    QString ConfigDir() const { return m_config.path(); }

private:
    QTemporaryDir m_config;
    QTemporaryDir m_runtime;
};
