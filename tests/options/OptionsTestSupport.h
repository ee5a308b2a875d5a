/*
 * Gives the options dialog's tests a fixture and a comparable picture of a dialog's choices.
 * Before each test the fixture points the settings store at a fresh temporary folder. A test may
 * then seed that store, open a dialog, and compare either the raw file bytes or the values the
 * dialog reports. Seeding has to come before the code under test reads the store.
 */
#pragma once

#include "BoxWatcher.h"
#include "SettingsStore.h"
#include "Skin.h"
#include "UOptions.h"
#include "WindowTest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// Each test has its own store file; every error box is answered and must be expected. The
// dialog wears the program's skin, as it does for the user: it decides the marks' looks and
// the room captions take.
class OptionsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The static local runs the installation once per process, even when several suites share
        // this fixture or the tests are repeated.
        static const bool installed = [] {
            InstallSkin(*qApp);
            return true;
        }();
        Q_UNUSED(installed);
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }
    void TearDown() override
    {
        // Take also empties the list, so a test that expects a box must take it in its own body.
        EXPECT_EQ(m_boxes.Take(), QStringList()) << "unexpected error boxes";
    }

    // Puts the SETTINGS section of this program in the store with the given value lines.
    static void Seed(const QByteArray &lines)
    {
        // The file is replaced whole, so a second call drops the first call's lines. A failed
        // assertion here leaves only this function; the calling test goes on.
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
        // A store not yet written reads as empty bytes, not as a failure.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_config;
    BoxWatcher m_boxes;
};

struct Shown
{
    QString frameRate, soundRate, bitRate;
    int width = 0, height = 0;
    TOutputFormat format = TOutputFormat::FLV;
    bool exactSize = false;
    TRateMode rateMode = TRateMode::BitRate;
    int maxSizeMB = kDefaultMaxSizeMo;
    TQualityLevel quality = TQualityLevel::Standard;
    bool operator==(const Shown &) const = default;
};

inline Shown ShownBy(const TfrmOptions &dialog)
{
    const TConversionSettings s = dialog.ConversionSettings();
    // The order must follow the fields of Shown: swapping width and height would still compile.
    return { s.FrameRate, s.SoundRate, s.BitRate,  s.Width,     s.Height,
             s.Format,    s.ExactSize, s.RateMode, s.MaxSizeMB, s.Quality };
}

// GoogleTest finds this by argument lookup and prints readable values when a comparison fails.
inline void PrintTo(const Shown &s, std::ostream *os)
{
    *os << qPrintable(QStringLiteral("{%1, %2, %3, %4, %5, %6, %7, %8, %9, ")
                          .arg(s.frameRate, s.soundRate, s.bitRate, QString::number(s.width),
                               QString::number(s.height), FormatStoreText(s.format),
                               s.exactSize ? QStringLiteral("exact") : QStringLiteral("box"),
                               RateModeStoreText(s.rateMode), QString::number(s.maxSizeMB))
                      + QualityStoreText(s.quality) + QStringLiteral("}"));
}
