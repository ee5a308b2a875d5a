#pragma once

#include <QList>
#include <QString>

#include <optional>

// The conversion settings as the options dialog edits them and the store keeps them, and the
// rules that read their texts. Everything else (the plan, the window, the store) builds on this.

// The files the program writes; each has one row in the format table (UFormats.cpp).
enum class TOutputFormat { FLV, MP4, WEBM, AV1 };

// How the video rate is chosen: the bit rate of the settings, what a maximum size leaves, or
// the encoder's constant quality at one of the levels below (the size then follows the picture).
enum class TRateMode { BitRate, Size, Quality };
// The levels of the constant-quality mode, in the order the options list them; each format
// turns a level into its encoder's own setting (UFormats.cpp), calibrated to look alike.
enum class TQualityLevel { Standard, High, VeryHigh };
// The maximum sizes the options accept, in Mo, and the one a new user starts with (what most
// mail services take).
constexpr int kMinMaxSizeMo = 1;
constexpr int kMaxMaxSizeMo = 4000;
constexpr int kDefaultMaxSizeMo = 25;

// Largest width or height the job hands to the encoder: 4K, beyond what a web player expects;
// a picture of 8192 x 8192 already takes the encoders several gigabytes of memory.
constexpr int kMaxPictureSide = 4096;
// The highest frame rate anything is asked for or read at: no real video is faster.
constexpr double kMaxFrameRate = 1000;

// The conversion settings; the member initialisers are the design defaults.
struct TConversionSettings
{
    QString FrameRate = QStringLiteral("30");
    QString SoundRate = QStringLiteral("44.1");
    QString BitRate = QStringLiteral("800");
    int Width = 900;
    int Height = 500;
    TOutputFormat Format = TOutputFormat::FLV;
    // Width x Height exactly, the picture stretched to it; else they are the box the picture
    // fits in, its shape kept.
    bool ExactSize = false;
    // The video rate comes from BitRate, or from the input's length to fit under MaxSizeMB.
    TRateMode RateMode = TRateMode::BitRate;
    int MaxSizeMB = kDefaultMaxSizeMo;
    // The look aimed at in the constant-quality mode.
    TQualityLevel Quality = TQualityLevel::Standard;
};

// A settings number as the lists write it: plain decimal digits with an optional decimal part
// ("30", "29.97"); none for anything else (a sign, an exponent, blanks, a comma, an empty part
// around the point, digits of other scripts). Its two parts, as written: "29" and "97".
struct TSettingsDigits
{
    QString whole;
    QString fraction; // empty when there is no point
};
std::optional<TSettingsDigits> SettingsDigits(const QString &text);
// The same number's value.
std::optional<double> SettingsNumber(const QString &text);

// Why the encoder could not take these settings, in French and naming the setting ("Largeur
// invalide : -100"); empty when it can. Sizes run from 1 to kMaxPictureSide; the frame rate,
// video bit rate and sound rate are settings numbers above zero and within bounds.
QString SettingsProblem(const TConversionSettings &settings);

// The settings' video bit rate in kbit/s, rounded; 0 when it is not a settings number above 0.
qint64 SettingsVideoKbps(const TConversionSettings &settings);

// The settings store's texts: "BITRATE", "SIZE" and "QUALITY".
QString RateModeStoreText(TRateMode mode);
// The mode a stored text names (ASCII letters in either case); none for any other text.
std::optional<TRateMode> RateModeFromStoreText(const QString &text);
// The mode of a store that names none: a new user's (no settings stored) is the constant
// quality; a store written before that mode existed keeps the bit rate its user had.
TRateMode DefaultRateModeFor(bool settingsStored);

// Every level, in the options' order.
QList<TQualityLevel> AllQualityLevels();
// The store's texts: "STANDARD", "HIGH", "VERYHIGH"; and the level one names (ASCII letters in
// either case), none for any other text.
QString QualityStoreText(TQualityLevel level);
std::optional<TQualityLevel> QualityFromStoreText(const QString &text);
// What the options list shows: "Standard", "Haute", "Très haute".
QString QualityLabel(TQualityLevel level);

// A maximum size as the options and the store write it: a whole number of Mo from kMinMaxSizeMo
// to kMaxMaxSizeMo in plain digits (blanks around allowed); none for any other text.
std::optional<int> MaxSizeFromText(const QString &text);
