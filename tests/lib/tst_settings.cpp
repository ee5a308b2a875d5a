#include "UConversionSettings.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct NumberCase
{
    const char *text;
    std::optional<double> value;
};

// One reading of the settings' numbers for the checks, the rate and the sound: what the lists
// write, and nothing that only a looser reader would take.
TEST(SettingsNumbers, PlainDecimalsOnly)
{
    const NumberCase cases[] = {
        { "30", 30 },  { "29.97", 29.97 }, { "0", 0 },    { "007", 7 },   { "44.1", 44.1 },
        { "1e3", {} }, { "1E3", {} },      { " 30", {} }, { "30 ", {} },  { "+5", {} },
        { "-5", {} },  { "30.", {} },      { ".5", {} },  { "", {} },     { ".", {} },
        { "inf", {} }, { "nan", {} },      { "1,5", {} }, { "0x10", {} }, { "1.2.3", {} },
    };
    for (const NumberCase &c : cases) {
        EXPECT_EQ(SettingsNumber(QString::fromLatin1(c.text)), c.value) << c.text;
        EXPECT_EQ(SettingsDigits(QString::fromLatin1(c.text)).has_value(), c.value.has_value())
            << c.text;
    }
    // Digits of other scripts are digits to Qt, not to the encoder.
    EXPECT_FALSE(SettingsNumber(QStringLiteral("٣٠")).has_value());
    EXPECT_FALSE(SettingsNumber(QStringLiteral("３０")).has_value());
    const auto digits = SettingsDigits(QStringLiteral("29.970"));
    ASSERT_TRUE(digits.has_value());
    EXPECT_EQ(digits->whole, QStringLiteral("29"));
    EXPECT_EQ(digits->fraction, QStringLiteral("970"));
}

TEST(SettingsNumbers, VideoRateOfTheSettings)
{
    TConversionSettings settings;
    EXPECT_EQ(SettingsVideoKbps(settings), 800);
    settings.BitRate = QStringLiteral("1500.6");
    EXPECT_EQ(SettingsVideoKbps(settings), 1501);
    // Refused by the checks before a job, so no rate either.
    for (const char *text : { "1e3", "", "0", "-800", " 800", "800k" }) {
        settings.BitRate = QString::fromLatin1(text);
        EXPECT_EQ(SettingsVideoKbps(settings), 0) << text;
    }
}

} // namespace
