/*
 * Reads and checks the texts of the conversion settings, and translates rate modes and quality
 * levels to and from their stored words. SettingsDigits decides what counts as a number;
 * SettingsNumber builds on it, and SettingsProblem and SettingsVideoKbps read their values through
 * that. The quality functions share one table, while the rate modes are spelled out in a pair of
 * functions that must agree. Nothing here changes shared state, so calls may come in any order.
 */
#include "UConversionSettings.h"

#include "UText.h"

#include <algorithm>
#include <cmath>

namespace {

// Bounds of what the encoder is asked to do, wide enough for anything a web video is.
const double kMinBitRate = 1; // kbit/s: the H.264 encoder counts whole kbit/s
const double kMaxBitRate = 100000; // kbit/s
const double kMaxSoundRate = 384; // kHz, the top of the sound rate list

// QChar::isDigit would also accept the digits of other scripts, which the settings rules exclude.
bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

std::optional<TSettingsDigits> SettingsDigits(const QString &text)
{
    // What QString::toDouble would also take ("1e3", " 30", "+5", "inf") is no settings number.
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    TSettingsDigits digits;
    // The split is at the first point, so "1.2.3" leaves "2.3" as the fraction and fails the digit
    // test on its second point.
    digits.whole = point < 0 ? text : text.left(point);
    digits.fraction = point < 0 ? QString() : text.mid(point + 1);
    const auto allDigits = [](const QString &part) {
        // The emptiness test is needed because all_of is true for an empty range; it is what
        // refuses "", "5." and ".5".
        return !part.isEmpty() && std::all_of(part.begin(), part.end(), IsDigit);
    };
    if (!allDigits(digits.whole) || (point >= 0 && !allDigits(digits.fraction)))
        return std::nullopt;
    return digits;
}

std::optional<double> SettingsNumber(const QString &text)
{
    if (!SettingsDigits(text))
        return std::nullopt;
    const double value = text.toDouble();
    // Several hundred digits pass the digit test yet overflow a double, so an infinite value is
    // refused here.
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

QString SettingsProblem(const TConversionSettings &settings)
{
    // An unreadable text becomes -1, below the lower bound of each numeric test here, so one range
    // check refuses both bad syntax and bad values. Checks run in a fixed order and the first
    // failure is the one reported.
    const double frameRate = SettingsNumber(settings.FrameRate).value_or(-1);
    if (!(frameRate > 0 && frameRate <= kMaxFrameRate))
        return QStringLiteral("Fréquence d'images invalide : ") + settings.FrameRate;
    const double bitRate = SettingsNumber(settings.BitRate).value_or(-1);
    if (!(bitRate >= kMinBitRate && bitRate <= kMaxBitRate))
        return QStringLiteral("Débit vidéo invalide : ") + settings.BitRate;
    const double soundRate = SettingsNumber(settings.SoundRate).value_or(-1);
    if (!(soundRate > 0 && soundRate <= kMaxSoundRate))
        return QStringLiteral("Fréquence du son invalide : ") + settings.SoundRate;
    if (settings.Width < 1 || settings.Width > kMaxPictureSide)
        return QStringLiteral("Largeur invalide : %1").arg(settings.Width);
    if (settings.Height < 1 || settings.Height > kMaxPictureSide)
        return QStringLiteral("Hauteur invalide : %1").arg(settings.Height);
    return QString();
}

qint64 SettingsVideoKbps(const TConversionSettings &settings)
{
    const std::optional<double> kbps = SettingsNumber(settings.BitRate);
    // The upper limit keeps llround within the range of qint64. A positive value under one half,
    // such as "0.4", also rounds to 0.
    return kbps && *kbps > 0 && *kbps < 1e15 ? std::llround(*kbps) : 0;
}

QString RateModeStoreText(TRateMode mode)
{
    switch (mode) {
    case TRateMode::Size:
        return QStringLiteral("SIZE");
    case TRateMode::Quality:
        return QStringLiteral("QUALITY");
    case TRateMode::BitRate:
        break;
    }
    // Outside the switch, so a value matching no enumerator also gets a text. The words must stay
    // equal to those RateModeFromStoreText compares, or a saved mode is not recognised when read
    // back.
    return QStringLiteral("BITRATE");
}

std::optional<TRateMode> RateModeFromStoreText(const QString &text)
{
    const QString upper = AsciiUpper(text);
    if (upper == QLatin1String("BITRATE"))
        return TRateMode::BitRate;
    if (upper == QLatin1String("SIZE"))
        return TRateMode::Size;
    if (upper == QLatin1String("QUALITY"))
        return TRateMode::Quality;
    return std::nullopt;
}

TRateMode DefaultRateModeFor(bool settingsStored)
{
    return settingsStored ? TRateMode::BitRate : TRateMode::Quality;
}

namespace {

struct TQualityNames
{
    TQualityLevel level;
    const char *storeText;
    const char *label; // UTF-8
};

// Row order is the order AllQualityLevels returns, and the first row is the fallback of NamesOf.
// Changing a storeText makes settings already saved with it unreadable; a label is only shown and
// can change freely.
constexpr TQualityNames kQualityNames[] = {
    { TQualityLevel::Standard, "STANDARD", "Standard" },
    { TQualityLevel::High, "HIGH", "Haute" },
    { TQualityLevel::VeryHigh, "VERYHIGH", "Très haute" },
};

const TQualityNames &NamesOf(TQualityLevel level)
{
    for (const TQualityNames &names : kQualityNames)
        if (names.level == level)
            return names;
    // Reached only for a value with no row in the table, such as a level added to the enum alone;
    // callers thus get a valid reference in either case.
    return kQualityNames[0];
}

} // namespace

QList<TQualityLevel> AllQualityLevels()
{
    QList<TQualityLevel> levels;
    for (const TQualityNames &names : kQualityNames)
        levels << names.level;
    return levels;
}

QString QualityStoreText(TQualityLevel level)
{
    return QString::fromLatin1(NamesOf(level).storeText);
}

std::optional<TQualityLevel> QualityFromStoreText(const QString &text)
{
    const QString upper = AsciiUpper(text);
    for (const TQualityNames &names : kQualityNames)
        if (upper == QLatin1String(names.storeText))
            return names.level;
    return std::nullopt;
}

QString QualityLabel(TQualityLevel level)
{
    return QString::fromUtf8(NamesOf(level).label);
}

std::optional<int> MaxSizeFromText(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Plain digits only: no sign, no exponent, no decimal part; five digits are past the top.
    if (trimmed.isEmpty() || trimmed.size() > 5)
        return std::nullopt;
    for (const QChar c : trimmed)
        if (!IsDigit(c))
            return std::nullopt;
    const int mo = trimmed.toInt();
    if (mo < kMinMaxSizeMo || mo > kMaxMaxSizeMo)
        return std::nullopt;
    return mo;
}
