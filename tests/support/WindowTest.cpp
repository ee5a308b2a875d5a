#include "WindowTest.h"

#include <QRegularExpression>

#include <QFile>
#include <QTest>
#include <QWidget>

#include <sys/stat.h>

void UserClick(QWidget *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
}

PrivateEnvironment::PrivateEnvironment()
{
    chmod(QFile::encodeName(m_runtime.path()).constData(), 0700);
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
}

void ResetFakeEncoder()
{
    for (const char *name :
         { "FAKE_ENCODER_LINES", "FAKE_ENCODER_DELAY_MS", "FAKE_ENCODER_HANG", "FAKE_ENCODER_EXIT",
           "FAKE_ENCODER_ARGS", "FAKE_ENCODER_REPEAT", "FAKE_ENCODER_IGNORE", "FAKE_ENCODER_ON_INT",
           "FAKE_ENCODER_RUNS", "FAKE_ENCODER_BYTES_PER_KBPS", "FAKE_ENCODER_BYTES",
           "FAKE_PROBE_JSON", "FAKE_PROBE_HANG", "FAKE_PROBE_EXIT" })
        qunsetenv(name);
}

bool IsDoneStatus(const QString &status)
{
    static const QRegularExpression done(
        QStringLiteral("^Terminé\\. Fichier de [0-9]+(,[0-9])? (Mo|ko)\\.$"));
    return done.match(status).hasMatch();
}
