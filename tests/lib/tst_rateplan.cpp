// The job's rate plan: the rate, the passes and the expected size from the settings and the
// input; the settings store's texts for the mode and the size; the words the window shows; the
// encoder's arguments for each pass.

#include "UConversionSettings.h"
#include "UEncoderArgs.h"
#include "UEncoderLine.h"
#include "UFormats.h"
#include "UInputProperties.h"
#include "UJobProgress.h"
#include "URatePlan.h"
#include "USizeBudget.h"

#include <gtest/gtest.h>

namespace {

TInputProperties Input(double seconds, bool sound = true, bool video = true)
{
    TInputProperties input;
    input.hasVideo = video;
    input.width = 1920;
    input.height = 1080;
    input.frameRate = { 30, 1 };
    input.hasSound = sound;
    input.soundChannels = sound ? 2 : 0;
    input.duration = seconds;
    return input;
}

struct PlanCase
{
    const char *name;
    TOutputFormat format;
    TRateMode mode;
    int maxMo;
    double seconds;
    bool sound;
    qint64 videoKbps; // 0: refused
    int passes;
    qint64 expectedBytes;
};

// 20 s at 8 Mo: (7,600,000 - 20,000) / 1.015 bytes of streams, 2,987 kbit/s, less the sound.
const PlanCase kPlans[] = {
    { "bitrate_mp4", TOutputFormat::MP4, TRateMode::BitRate, 8, 20, true, 800, 1, 2374800 },
    { "bitrate_unknown_length", TOutputFormat::MP4, TRateMode::BitRate, 8, -1, true, 800, 1, 0 },
    { "size_mp4_two_passes", TOutputFormat::MP4, TRateMode::Size, 8, 20, true, 2859, 2, 7599513 },
    { "size_webm_one_pass", TOutputFormat::WEBM, TRateMode::Size, 8, 20, true, 2891, 1, 7599513 },
    { "size_av1_one_pass", TOutputFormat::AV1, TRateMode::Size, 8, 20, true, 2891, 1, 7599513 },
    { "size_flv_one_pass", TOutputFormat::FLV, TRateMode::Size, 8, 20, true, 2931, 1, 7599513 },
    // Without sound the picture has it all.
    { "size_mp4_silent", TOutputFormat::MP4, TRateMode::Size, 8, 20, false, 2987, 2, 7599513 },
    // 4000 Mo over 2 s would be 15 Gbit/s: the rate stops at the top the settings accept.
    { "size_huge_short", TOutputFormat::AV1, TRateMode::Size, 4000, 2, true, 100000, 1, 25419360 },
    { "size_refused", TOutputFormat::MP4, TRateMode::Size, 1, 3600, true, 0, 1, 0 },
    { "size_unknown_length", TOutputFormat::WEBM, TRateMode::Size, 25, -1, true, 0, 1, 0 },
};

class RatePlans : public testing::TestWithParam<PlanCase>
{
};

TEST_P(RatePlans, FollowTheModeTheFormatAndTheInput)
{
    const PlanCase &c = GetParam();
    TConversionSettings settings;
    settings.Format = c.format;
    settings.RateMode = c.mode;
    settings.MaxSizeMB = c.maxMo;
    const TRatePlan plan = PlanRate(settings, Input(c.seconds, c.sound));
    EXPECT_EQ(plan.videoKbps, c.videoKbps);
    EXPECT_EQ(plan.passes, c.passes);
    EXPECT_EQ(plan.expectedBytes, c.expectedBytes);
    EXPECT_EQ(plan.refusal.isEmpty(), c.videoKbps > 0) << plan.refusal.toStdString();
    EXPECT_EQ(plan.maxBytes, c.mode == TRateMode::Size ? c.maxMo * kBytesPerMo : 0);
    if (c.mode == TRateMode::Size && plan.refusal.isEmpty()) {
        EXPECT_LE(plan.expectedBytes, plan.maxBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RatePlans, testing::ValuesIn(kPlans),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(RateStore, ModeTexts)
{
    EXPECT_EQ(RateModeStoreText(TRateMode::BitRate), "BITRATE");
    EXPECT_EQ(RateModeStoreText(TRateMode::Size), "SIZE");
    EXPECT_EQ(RateModeStoreText(TRateMode::Quality), "QUALITY");
    const std::pair<const char *, std::optional<TRateMode>> cases[] = {
        { "BITRATE", TRateMode::BitRate }, { "size", TRateMode::Size },
        { "Size", TRateMode::Size },       { "", std::nullopt },
        { "SIZE ", std::nullopt },         { "TAILLE", std::nullopt },
        { "quality", TRateMode::Quality }, { "QUALITE", std::nullopt },
    };
    for (const auto &[text, mode] : cases)
        EXPECT_EQ(RateModeFromStoreText(QString::fromUtf8(text)), mode) << text;
}

TEST(RateStore, NewUsersGetTheConstantQualityStoredOnesKeepTheBitRate)
{
    EXPECT_EQ(DefaultRateModeFor(false), TRateMode::Quality);
    EXPECT_EQ(DefaultRateModeFor(true), TRateMode::BitRate);
}

TEST(RateStore, QualityLevels)
{
    EXPECT_EQ(AllQualityLevels(),
              (QList<TQualityLevel> { TQualityLevel::Standard, TQualityLevel::High,
                                      TQualityLevel::VeryHigh }));
    for (const TQualityLevel level : AllQualityLevels())
        EXPECT_EQ(QualityFromStoreText(QualityStoreText(level)), level);
    EXPECT_EQ(QualityLabel(TQualityLevel::VeryHigh), QString::fromUtf8("Très haute"));
    EXPECT_EQ(QualityLabel(TQualityLevel::High), "Haute");
    const std::pair<const char *, std::optional<TQualityLevel>> cases[] = {
        { "standard", TQualityLevel::Standard },
        { "VeryHigh", TQualityLevel::VeryHigh },
        { "HAUTE", std::nullopt },
        { " HIGH", std::nullopt },
        { "2", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto &[text, level] : cases)
        EXPECT_EQ(QualityFromStoreText(QString::fromUtf8(text)), level) << text;
}

TEST(RateStore, MaximumSizes)
{
    const std::pair<const char *, std::optional<int>> cases[] = {
        { "8", 8 },
        { " 16 ", 16 },
        { "1", 1 },
        { "4000", 4000 },
        { "0", std::nullopt },
        { "4001", std::nullopt },
        { "12.5", std::nullopt },
        { "-3", std::nullopt },
        { "+3", std::nullopt },
        { "1e3", std::nullopt },
        { "", std::nullopt },
        { "abc", std::nullopt },
        { "99999999999", std::nullopt },
        { "٣", std::nullopt }, // digits of another script
    };
    for (const auto &[text, mo] : cases)
        EXPECT_EQ(MaxSizeFromText(QString::fromUtf8(text)), mo) << text;
}

TEST(RateWords, Sizes)
{
    const std::pair<qint64, const char *> cases[] = {
        { 0, "0 ko" },          { 1, "1 ko" },
        { 349600, "350 ko" },   { 999600, "1,0 Mo" },
        { 1000000, "1,0 Mo" },  { 2449999, "2,4 Mo" },
        { 9960000, "10,0 Mo" }, { 10000000, "10 Mo" },
        { 23400000, "23 Mo" },  { 4000000000, "4000 Mo" },
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(SizeText(bytes), QString::fromUtf8(text)) << bytes;
    EXPECT_EQ(DoneStatusText(2400000), QStringLiteral("Terminé. Fichier de 2,4 Mo."));
}

TEST(RateWords, Estimates)
{
    TRatePlan plan;
    EXPECT_EQ(EstimateText(plan), QString()) << "a length not known tells nothing";
    plan.expectedBytes = 23400000;
    EXPECT_EQ(EstimateText(plan), QStringLiteral("≈ 23 Mo"));
    plan.maxBytes = 25 * kBytesPerMo;
    EXPECT_EQ(EstimateText(plan), QStringLiteral("≈ 23 Mo (au plus 25 Mo)"));
    plan.expectedBytes = 26000000; // never more than the maximum
    EXPECT_EQ(EstimateText(plan), QStringLiteral("≈ 25 Mo (au plus 25 Mo)"));
    plan.refusal = QStringLiteral("Taille maximale trop petite pour cette vidéo : il faut au moins "
                                  "86 Mo.");
    plan.smallestMo = 86;
    EXPECT_EQ(EstimateText(plan), QStringLiteral("Taille trop petite : au moins 86 Mo"));
}

TEST(RateWords, RunLabels)
{
    EXPECT_EQ(EncoderRunLabel(1, 0, 1), QString());
    EXPECT_EQ(EncoderRunLabel(1, 1, 2), QStringLiteral("passe 1/2"));
    EXPECT_EQ(EncoderRunLabel(1, 2, 2), QStringLiteral("passe 2/2"));
    EXPECT_EQ(EncoderRunLabel(2, 0, 1), QStringLiteral("essai 2"));
    EXPECT_EQ(EncoderRunLabel(3, 2, 2), QStringLiteral("essai 3 · passe 2/2"));
    EXPECT_TRUE(SizeNotHeldText(8, 9100000)
                    .startsWith(QStringLiteral(
                        "Impossible de tenir sous 8 Mo avec ce format : la vidéo fait encore "
                        "9,1 Mo")));
}

// The passes' arguments: the first writes only its log (no sound, the null container, no file),
// the second the file; both name the same log; the video rate is the run's.
TEST(RatePasses, EncoderArguments)
{
    TConversionSettings settings;
    settings.Format = TOutputFormat::MP4;
    settings.RateMode = TRateMode::Size;
    const TInputProperties input = Input(20);
    TEncoderRun run;
    run.videoKbps = 2859;
    run.pass = 1;
    run.passLog = QStringLiteral("/t/passe-1-x");
    const QStringList first
        = BuildEncoderArgs("/t/KWConvert.exe", "/in/a.mov", "/out/a.mp4", settings, input, run);
    const QStringList firstTail
        = { "-pass", "1", "-passlogfile", "/t/passe-1-x", "-an", "-f", "null", "-" };
    EXPECT_EQ(first.mid(first.size() - firstTail.size()), firstTail)
        << first.join(' ').toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("mp4"))) << "the first pass names no container";
    EXPECT_EQ(first[first.indexOf(QStringLiteral("-b:v")) + 1], QStringLiteral("2859k"));

    run.pass = 2;
    const QStringList second
        = BuildEncoderArgs("/t/KWConvert.exe", "/in/a.mov", "/out/a.mp4", settings, input, run);
    const QStringList secondTail
        = { "-f", "mp4", "-pass", "2", "-passlogfile", "/t/passe-1-x", "file:/out/a.mp4" };
    EXPECT_EQ(second.mid(second.size() - secondTail.size()), secondTail)
        << second.join(' ').toStdString();
    EXPECT_FALSE(second.contains(QStringLiteral("-an")));
    // Everything before the codec's container is the same in both passes but the sound's drop.
    EXPECT_EQ(first.mid(0, first.indexOf(QStringLiteral("-pass"))),
              second.mid(0, second.indexOf(QStringLiteral("-f"))));

    // One pass: no log, and the rate is the run's, not the settings'.
    run = TEncoderRun();
    run.videoKbps = 515;
    const QStringList single
        = BuildEncoderArgs("/t/KWConvert.exe", "/in/a.mov", "/out/a.mp4", settings, input, run);
    EXPECT_FALSE(single.contains(QStringLiteral("-pass")));
    EXPECT_EQ(single.last(), QStringLiteral("file:/out/a.mp4"));
    EXPECT_EQ(single[single.indexOf(QStringLiteral("-b:v")) + 1], QStringLiteral("515k"));
}

// FLV is told to hold its rate when it must fit a size; no other format needs it.
TEST(RatePasses, FlvHoldsItsRateForASize)
{
    EXPECT_EQ(FormatSizeArgs(TOutputFormat::FLV, 800), QStringList({ "-bt", "200k" }));
    EXPECT_EQ(FormatSizeArgs(TOutputFormat::FLV, 2), QStringList({ "-bt", "1k" }));
    for (TOutputFormat format : { TOutputFormat::MP4, TOutputFormat::WEBM, TOutputFormat::AV1 })
        EXPECT_TRUE(FormatSizeArgs(format, 800).isEmpty());
    TConversionSettings settings; // FLV
    TEncoderRun run;
    run.videoKbps = 800;
    const QStringList args
        = BuildEncoderArgs("/t/KWConvert.exe", "/in/a.mov", "/out/a.flv", settings, Input(20), run);
    EXPECT_EQ(args[args.indexOf(QStringLiteral("-bt")) + 1], QStringLiteral("200k"));
    EXPECT_FALSE(
        BuildEncoderArgs("/t/KWConvert.exe", "/in/a.mov", "/out/a.flv", settings, Input(20))
            .contains(QStringLiteral("-bt")))
        << "the bit-rate mode keeps the designed line";
}

// A first pass prints no size ("size=N/A"): in a job of two passes its time still moves the bar
// over the whole job, and the status says which pass runs.
TEST(RateProgress, PassesShareOneBar)
{
    TJobProgress progress;
    progress.Begin(1000);
    progress.BeginPart(0, 2, 1000);
    progress.SetPartLabel(QStringLiteral("passe 1/2"));
    const QString header
        = QStringLiteral("  Duration: 00:00:20.00, start: 0.000000, bitrate: 1 kb/s");
    progress.Take(header, ParseEncoderLine(header, QString()), 0.1);
    const QString firstLine = QStringLiteral("frame=  300 fps=150 q=0.0 size=N/A time=00:00:10.00 "
                                             "bitrate=N/A speed=5x");
    EXPECT_TRUE(progress.Take(firstLine, ParseEncoderLine(firstLine, QString()), 0.5));
    EXPECT_EQ(progress.BarValue(), TJobProgress::kShareSteps / 4);
    EXPECT_EQ(progress.StatusText(), QStringLiteral("passe 1/2 · 25 %"));

    progress.BeginPart(1, 2, 1000);
    progress.SetPartLabel(QStringLiteral("passe 2/2"));
    EXPECT_EQ(progress.BarValue(), TJobProgress::kShareSteps / 2);
    progress.Take(header, ParseEncoderLine(header, QString()), 1.0);
    const QString secondLine = QStringLiteral("frame=  300 fps=150 q=28.0 size=     512kB "
                                              "time=00:00:10.00 bitrate= 419.4kbits/s speed=5x");
    EXPECT_TRUE(progress.Take(secondLine, ParseEncoderLine(secondLine, QString()), 1.5));
    EXPECT_EQ(progress.BarValue(), TJobProgress::kShareSteps * 3 / 4);
    EXPECT_EQ(progress.StatusText(), QStringLiteral("passe 2/2 · 512 / 1000Kb · 75 %"));

    // A job of one part keeps the designed rule: a line without a size changes nothing.
    TJobProgress single;
    single.Begin(1000);
    single.Take(header, ParseEncoderLine(header, QString()), 0.1);
    EXPECT_FALSE(single.Take(firstLine, ParseEncoderLine(firstLine, QString()), 0.5));
    EXPECT_EQ(single.StatusText(), QString());
}

} // namespace
