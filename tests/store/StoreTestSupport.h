/*
 * Points the store at a temporary folder through XDG_CONFIG_HOME while a test runs, then puts the
 * variable back. The file helpers work on raw bytes at the path TSettingsStore reports, so a test
 * can plant a file, run the store and compare; they belong between SetUp and TearDown. Store
 * exceptions become plain text for comparison.
 */
#pragma once

#include "SettingsStore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Every test gets its own configuration folder, so no test sees the user's settings or another
// test's file.
class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        // qgetenv gives an empty array for an unset variable too, so this flag decides between
        // restoring and unsetting.
        m_hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(ConfigHome()));
    }
    void TearDown() override
    {
        if (m_hadConfig)
            qputenv("XDG_CONFIG_HOME", m_oldConfig);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }

    virtual QString ConfigHome() const { return m_dir.path(); }

    // A file that cannot be opened reads as empty.
    static QByteArray FileBytes()
    {
        QFile file(TSettingsStore::FilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static void PutFile(const QByteArray &bytes)
    {
        const QString path = TSettingsStore::FilePath();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    QTemporaryDir m_dir;

private:
    QByteArray m_oldConfig;
    bool m_hadConfig = false;
};

// The text an ERegistryException carried, or "" when fn raised nothing.
template<typename Fn> QString RaisedText(Fn &&fn)
{
    try {
        fn();
    } catch (const ERegistryException &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}
