#pragma once

#include "SettingsStore.h"
#include "UOptions.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

// Answers every message box that opens while it lives and records its text.
class BoxWatcher
{
public:
    BoxWatcher()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (!box || !box->isVisible() || m_seen.contains(box))
                    continue;
                m_seen << box;
                m_texts << box->text();
                box->done(QMessageBox::Ok);
            }
        });
        m_timer.start();
    }
    // The texts seen since the last call.
    QStringList Take() { return std::exchange(m_texts, {}); }

private:
    QTimer m_timer;
    QList<QPointer<QMessageBox>> m_seen;
    QStringList m_texts;
};

// Each test has its own store file; every error box is answered and must be expected.
class OptionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }
    void TearDown() override
    {
        EXPECT_EQ(m_boxes.Take(), QStringList()) << "unexpected error boxes";
        frmOptions = nullptr;
    }

    // Puts the SETTINGS section of this program in the store with the given value lines.
    static void Seed(const QByteArray &lines)
    {
        const QString path = TSettingsStore::FilePath();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray programKey = "HKEY_CURRENT_USER\\" + TSettingsStore::ProgramKey().toUtf8();
        file.write("REGEDIT4\n\n[" + programKey + "]\n\n[" + SectionKey() + "]\n" + lines + "\n");
    }
    static QByteArray SectionKey()
    {
        return "HKEY_CURRENT_USER\\" + TSettingsStore::ProgramKey().toUtf8() + "\\SETTINGS";
    }
    static QByteArray StoreBytes()
    {
        QFile file(TSettingsStore::FilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_config;
    BoxWatcher m_boxes;
};

struct Shown
{
    QString frameRate, soundRate, bitRate;
    int width = 0, height = 0;
    bool operator==(const Shown &) const = default;
};

inline Shown ShownBy(const TfrmOptions &dialog)
{
    const TConversionSettings s = dialog.ConversionSettings();
    return { s.FrameRate, s.SoundRate, s.BitRate, s.Width, s.Height };
}

inline void PrintTo(const Shown &s, std::ostream *os)
{
    *os << qPrintable(QStringLiteral("{%1, %2, %3, %4, %5}")
                          .arg(s.frameRate, s.soundRate, s.bitRate)
                          .arg(s.width)
                          .arg(s.height));
}
