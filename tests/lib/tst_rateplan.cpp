// The job's rate plan: the rate, the passes and the expected size from the settings and the
// input; the settings store's texts for the mode and the size; the words the window shows; the
// encoder's arguments for each pass.

#include "UConversionSettings.h"
#include "UEncodePlan.h"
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
    run.toSize = true;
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

// The constant quality: each format's own control at each level, never a rate, one pass, and no
// size known before a sample says it.
TEST(RateQuality, EachFormatTakesItsConstantQualityAtTheLevel)
{
    const struct
    {
        TOutputFormat format;
        const char *control;
    } formats[] = { { TOutputFormat::FLV, "-q:v" },
                    { TOutputFormat::MP4, "-crf" },
                    { TOutputFormat::WEBM, "-crf" },
                    { TOutputFormat::AV1, "-crf" } };
    for (const auto &f : formats) {
        QStringList values;
        for (const TQualityLevel level : AllQualityLevels()) {
            TConversionSettings settings;
            settings.Format = f.format;
            settings.RateMode = TRateMode::Quality;
            settings.Quality = level;
            const TRatePlan plan = PlanRate(settings, Input(20));
            EXPECT_EQ(plan.quality, level);
            EXPECT_EQ(plan.passes, 1);
            EXPECT_EQ(plan.expectedBytes, 0);
            EXPECT_EQ(plan.maxBytes, 0);
            EXPECT_TRUE(EstimateText(plan).isEmpty());
            TEncoderRun run;
            run.quality = level;
            const QStringList args = BuildEncoderArgs("/t/KWConvert.exe", "/in/a.mov", "/out/a",
                                                      settings, Input(20), run);
            const qsizetype at = args.indexOf(QString::fromLatin1(f.control));
            ASSERT_GE(at, 0) << args.join(' ').toStdString();
            values << args[at + 1];
            EXPECT_FALSE(args.contains(QStringLiteral("800k"))) << args.join(' ').toStdString();
            // Without a prober, the settings as written name the quality too.
            EXPECT_TRUE(BuildEncoderArgs("/t/KWConvert.exe", "/in/a.mov", "/out/a", settings)
                            .contains(QString::fromLatin1(f.control)));
        }
        // A higher level is a finer quantiser: a lower number, for every one of these controls.
        EXPECT_GT(values[0].toInt(), values[1].toInt()) << values.join(' ').toStdString();
        EXPECT_GT(values[1].toInt(), values[2].toInt()) << values.join(' ').toStdString();
    }
    TConversionSettings webm;
    webm.Format = TOutputFormat::WEBM;
    webm.RateMode = TRateMode::Quality;
    const QStringList vp9 = FormatQualityArgs(TOutputFormat::WEBM, TQualityLevel::Standard);
    EXPECT_EQ(vp9.mid(vp9.indexOf(QStringLiteral("-b:v")), 2), QStringList({ "-b:v", "0" }))
        << "libvpx aims at a rate unless it is told 0";
}

// A rate above the input's own, for a picture no larger than the input's, takes the input's.
TEST(RateSource, AHigherRateThanTheSourcesIsNotAsked)
{
    const struct
    {
        const char *name;
        qint64 sourceKbps; // 0: unknown
        int width, height; // the input's picture
        bool exactSize;
        qint64 videoKbps;
    } cases[] = {
        { "phone_clip_under_the_setting", 500, 1920, 1080, false, 500 },
        { "source_above_the_setting", 2000, 1920, 1080, false, 800 },
        { "source_rate_unknown", 0, 1920, 1080, false, 800 },
        { "small_source_fitted_not_enlarged", 300, 320, 240, false, 300 },
        // Stretched to 900 x 500 from 320 x 240: a larger picture may need more than the source.
        { "small_source_stretched_larger", 300, 320, 240, true, 800 },
        { "source_at_the_setting", 800, 1920, 1080, false, 800 },
        { "source_too_low_to_watch", 20, 1920, 1080, false, kMinVideoKbps },
    };
    for (const auto &c : cases) {
        TConversionSettings settings;
        settings.Format = TOutputFormat::MP4;
        settings.ExactSize = c.exactSize;
        TInputProperties input = Input(20);
        input.width = c.width;
        input.height = c.height;
        input.videoKbps = c.sourceKbps;
        const TRatePlan plan = PlanRate(settings, input);
        EXPECT_EQ(plan.videoKbps, c.videoKbps) << c.name;
        EXPECT_EQ(plan.expectedBytes, ExpectedBytes(20, c.videoKbps, 128)) << c.name;
        const bool kept = c.videoKbps != 800;
        EXPECT_EQ(plan.sourceKbps, kept ? c.videoKbps : 0) << c.name;
        EXPECT_EQ(EstimateText(plan).contains(
                      QStringLiteral(" · débit de la source : %1 kbit/s").arg(c.videoKbps)),
                  kept)
            << c.name << " " << EstimateText(plan).toStdString();
    }
}

// In size mode the sound gives up its rate before the picture suffers, down to what its codec
// keeps clear; the smallest size that works counts the sound at that floor.
TEST(RateSound, TheSoundGoesDownBeforeThePicture)
{
    const TSoundRange aac { 128, 64 };
    // 30 minutes of talk into 30 Mo: 126 kbit/s in all, which the 128 kbit/s sound alone took.
    const TSizeRates talk = SizeRates(1800, 30, aac, 600);
    EXPECT_TRUE(talk.refusal.isEmpty()) << talk.refusal.toStdString();
    EXPECT_EQ(talk.soundKbps, 64);
    EXPECT_GE(talk.videoKbps, kMinVideoKbps);
    EXPECT_LE(ExpectedBytes(1800, talk.videoKbps, talk.soundKbps), 30 * kBytesPerMo);
    EXPECT_FALSE(VideoRateForSize(1800, 30, 128).refusal.isEmpty()) << "refused before";

    const struct
    {
        const char *name;
        double seconds;
        qint64 maxMo;
        qint64 needKbps;
        qint64 soundKbps; // 0: refused
    } cases[] = {
        // 60 s into 25 Mo: 3.1 Mbit/s, the picture has all it needs with the full sound.
        { "short_clip_keeps_its_sound", 60, 25, 600, 128 },
        // 10 min into 25 Mo: 316 kbit/s, the sound at its floor.
        { "long_clip_sound_at_its_floor", 600, 25, 600, 64 },
        // In between: the sound takes what the picture's need leaves, in steps of 8.
        { "sound_between", 60, 6, 660, 80 },
        { "no_picture_need", 600, 25, 0, 128 },
        { "too_small_even_so", 3600, 1, 600, 0 },
    };
    for (const auto &c : cases) {
        const TSizeRates rates = SizeRates(c.seconds, c.maxMo, aac, c.needKbps);
        EXPECT_EQ(rates.soundKbps, c.soundKbps) << c.name;
        EXPECT_EQ(rates.refusal.isEmpty(), c.soundKbps > 0) << c.name;
        if (c.soundKbps > 0) {
            EXPECT_LE(ExpectedBytes(c.seconds, rates.videoKbps, rates.soundKbps),
                      c.maxMo * kBytesPerMo * kAimShare + 1000)
                << c.name;
            EXPECT_EQ(rates.videoKbps + rates.soundKbps,
                      VideoRateForSize(c.seconds, c.maxMo, 64).videoKbps + 64)
                << c.name << ": the streams share the same whole";
        }
    }
    // The refusal's smallest size is that of the floor's sound.
    const TSizeRates refused = SizeRates(3600, 1, aac, 600);
    EXPECT_EQ(refused.smallestMo, VideoRateForSize(3600, 1, 64).smallestMo);
    EXPECT_LT(refused.smallestMo, VideoRateForSize(3600, 1, 128).smallestMo);
}

// The sound's rate reaches the encoder, each format with its own floor (mono lower for Opus).
TEST(RateSound, TheLoweredSoundRateIsTheEncoders)
{
    const struct
    {
        TOutputFormat format;
        int channels;
        const char *soundRate;
    } cases[] = {
        { TOutputFormat::MP4, 2, "96k" },  { TOutputFormat::MP4, 1, "64k" },
        { TOutputFormat::WEBM, 2, "48k" }, { TOutputFormat::WEBM, 1, "32k" },
        { TOutputFormat::AV1, 1, "32k" },  { TOutputFormat::FLV, 2, "56k" },
    };
    for (const auto &c : cases) {
        TConversionSettings settings;
        settings.Format = c.format;
        settings.RateMode = TRateMode::Size;
        settings.MaxSizeMB = 30;
        TInputProperties input = Input(1500);
        input.soundChannels = c.channels;
        TEncodeSpec spec;
        spec.convertExe = QStringLiteral("/t/KWConvert.exe");
        spec.input = QStringLiteral("/in/talk.mov");
        spec.output = QStringLiteral("/out/talk");
        spec.passLog = QStringLiteral("/t/passe");
        spec.settings = settings;
        const TEncodePlan plan = PlanEncode(spec, input);
        ASSERT_TRUE(plan.refusal.isEmpty()) << plan.refusal.toStdString();
        const QStringList &args = plan.steps.last().args;
        EXPECT_EQ(args[args.indexOf(QStringLiteral("-b:a")) + 1], QString::fromLatin1(c.soundRate))
            << FormatStoreText(c.format).toStdString() << " " << args.join(' ').toStdString();
    }
}

// The box ladder: one rung down where the rate gives the picture fewer bits per pixel than its
// codec needs, only for the codecs whose smaller picture measured better.
TEST(RateLadder, ASmallerPictureWhereItPays)
{
    const struct
    {
        const char *name;
        TOutputFormat format;
        TBox picture;
        qint64 videoKbps;
        TBox box;
    } cases[] = {
        // 400 kbit/s over 888x500 at 30 images/s is 0.030 bit per pixel, under H.264's 0.04.
        { "mp4_under", TOutputFormat::MP4, { 888, 500 }, 400, { 640, 360 } },
        { "mp4_enough", TOutputFormat::MP4, { 888, 500 }, 600, { 888, 500 } },
        { "mp4_portrait", TOutputFormat::MP4, { 500, 888 }, 400, { 360, 640 } },
        { "mp4_720p", TOutputFormat::MP4, { 1280, 720 }, 500, { 960, 540 } },
        { "mp4_already_smallest", TOutputFormat::MP4, { 480, 270 }, 50, { 480, 270 } },
        { "flv_under", TOutputFormat::FLV, { 888, 500 }, 1000, { 640, 360 } },
        { "webm_never", TOutputFormat::WEBM, { 888, 500 }, 100, { 888, 500 } },
        { "av1_never", TOutputFormat::AV1, { 888, 500 }, 100, { 888, 500 } },
    };
    for (const auto &c : cases) {
        const TBox box = BoxForRate(c.format, c.picture, 30, c.videoKbps);
        EXPECT_EQ(box, c.box) << c.name << ": " << box.width << "x" << box.height;
    }
}

TEST(RateLadder, TheSizePlanSaysItAndTheEncoderGetsIt)
{
    TEncodeSpec spec;
    spec.convertExe = QStringLiteral("/t/KWConvert.exe");
    spec.input = QStringLiteral("/in/film.mov");
    spec.output = QStringLiteral("/out/film");
    spec.passLog = QStringLiteral("/t/passe");
    spec.settings.Format = TOutputFormat::MP4;
    spec.settings.RateMode = TRateMode::Size;
    spec.settings.MaxSizeMB = 8;
    // Four minutes into 8 Mo: 153 kbit/s of picture once the sound is at its floor.
    const TRatePlan rate = PlanRate(spec.settings, Input(240));
    EXPECT_EQ(rate.soundKbps, 96);
    EXPECT_EQ(TBox({ rate.boxWidth, rate.boxHeight }), TBox({ 640, 360 }));
    EXPECT_TRUE(EstimateText(rate).endsWith(QStringLiteral(" · image 640 × 360")))
        << EstimateText(rate).toStdString();
    const TEncodePlan plan = PlanEncode(spec, Input(240));
    EXPECT_EQ(plan.note, QStringLiteral("Image réduite à 640 × 360 pour tenir sous 8 Mo."));
    for (const TEncodeStep &step : plan.steps)
        EXPECT_TRUE(step.args.join(' ').contains(QStringLiteral("scale=640:360")))
            << step.args.join(' ').toStdString();

    // An exact size is the user's own; a picture that has its rate keeps its box.
    spec.settings.ExactSize = true;
    EXPECT_EQ(PlanRate(spec.settings, Input(240)).boxWidth, 0);
    spec.settings.ExactSize = false;
    spec.settings.MaxSizeMB = 25;
    EXPECT_EQ(PlanRate(spec.settings, Input(60)).boxWidth, 0);
    EXPECT_TRUE(PlanEncode(spec, Input(60)).note.isEmpty());
}
