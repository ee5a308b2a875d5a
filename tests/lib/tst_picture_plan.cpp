#include "UPicturePlan.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TInputProperties Video(int width, int height, TRatio rate = { 25, 1 })
{
    TInputProperties input;
    input.hasVideo = true;
    input.width = width;
    input.height = height;
    input.frameRate = rate;
    input.fieldOrder = QStringLiteral("progressive");
    input.hasSound = true;
    input.soundChannels = 2;
    return input;
}

TConversionSettings Settings(TOutputFormat format = TOutputFormat::MP4)
{
    TConversionSettings settings; // 900 x 500, 30 images/s
    settings.Format = format;
    return settings;
}

struct PlanCase
{
    const char *name;
    TInputProperties input;
    TConversionSettings settings;
    int width, height;
    TRatio rate;
    TDeinterlace deinterlace;
    bool toneMap;
    int soundChannels;
};

TInputProperties With(TInputProperties input, const std::function<void(TInputProperties &)> &change)
{
    change(input);
    return input;
}

TConversionSettings With(TConversionSettings settings,
                         const std::function<void(TConversionSettings &)> &change)
{
    change(settings);
    return settings;
}

const TRatio k25 { 25, 1 }, k30 { 30, 1 }, kNtsc { 30000, 1001 };

const PlanCase kPlans[] = {
    // The picture's shape in the box, never enlarged, the box lying as the picture does.
    { "landscape_1080p", Video(1920, 1080), Settings(), 888, 500, k25, TDeinterlace::None, false,
      0 },
    { "phone_rotated", With(Video(1920, 1080, kNtsc), [](auto &i) { i.rotation = 90; }), Settings(),
      500, 888, kNtsc, TDeinterlace::None, false, 0 },
    { "phone_rotated_270", With(Video(1920, 1080), [](auto &i) { i.rotation = 270; }), Settings(),
      500, 888, k25, TDeinterlace::None, false, 0 },
    { "upside_down_stays_landscape", With(Video(1920, 1080), [](auto &i) { i.rotation = 180; }),
      Settings(), 888, 500, k25, TDeinterlace::None, false, 0 },
    { "portrait", Video(1080, 1920), Settings(), 500, 888, k25, TDeinterlace::None, false, 0 },
    { "small_4_3_not_enlarged", Video(320, 240), Settings(), 320, 240, k25, TDeinterlace::None,
      false, 0 },
    { "portrait_box_landscape_picture", Video(1920, 1080),
      With(Settings(), [](auto &s) { s.Width = 500, s.Height = 900; }), 888, 500, k25,
      TDeinterlace::None, false, 0 },
    { "square_picture", Video(1000, 1000), Settings(), 500, 500, k25, TDeinterlace::None, false,
      0 },
    // A DVD: 720 x 576 pixels shown 16:9 or 4:3, interlaced top field first.
    { "dvd_16_9_interlaced",
      With(Video(720, 576),
           [](auto &i) {
               i.pixelShape = { 64, 45 }, i.fieldOrder = QStringLiteral("tt");
           }),
      Settings(), 888, 500, k25, TDeinterlace::Stated, false, 0 },
    { "dvd_4_3_bottom_first",
      With(Video(720, 576),
           [](auto &i) {
               i.pixelShape = { 16, 15 }, i.fieldOrder = QStringLiteral("bb");
           }),
      Settings(), 666, 500, k25, TDeinterlace::Stated, false, 0 },
    { "field_order_unstated", With(Video(320, 240), [](auto &i) { i.fieldOrder.clear(); }),
      Settings(), 320, 240, k25, TDeinterlace::Detected, false, 0 },
    // Odd sizes: even where the codec needs it, as they are in FLV.
    { "odd_size_mp4", Video(161, 121), Settings(), 162, 122, k25, TDeinterlace::None, false, 0 },
    { "odd_size_flv", Video(161, 121), Settings(TOutputFormat::FLV), 161, 121, k25,
      TDeinterlace::None, false, 0 },
    { "exact_size_stretches", With(Video(1920, 1080), [](auto &i) { i.rotation = 90; }),
      With(Settings(), [](auto &s) { s.ExactSize = true; }), 900, 500, k25, TDeinterlace::None,
      false, 0 },
    { "exact_odd_size_even_for_webm", Video(320, 240),
      With(Settings(TOutputFormat::WEBM), [](auto &s) { s.ExactSize = true, s.Width = 161; }), 162,
      500, k25, TDeinterlace::None, false, 0 },
    { "size_unknown_takes_the_box", Video(0, 0), Settings(), 900, 500, k25, TDeinterlace::None,
      false, 0 },
    // The frame rate is a ceiling.
    { "rate_60_to_30", Video(640, 360, { 60, 1 }), Settings(), 640, 360, k30, TDeinterlace::None,
      false, 0 },
    { "rate_15_kept",
      Video(640, 360, { 15, 1 }),
      Settings(),
      640,
      360,
      { 15, 1 },
      TDeinterlace::None,
      false,
      0 },
    { "rate_ntsc_kept", Video(640, 360, kNtsc), Settings(), 640, 360, kNtsc, TDeinterlace::None,
      false, 0 },
    { "rate_ntsc_under_a_29_97_setting", Video(640, 360, kNtsc),
      With(Settings(), [](auto &s) { s.FrameRate = QStringLiteral("29.97"); }), 640, 360, kNtsc,
      TDeinterlace::None, false, 0 },
    { "rate_50_halved_not_30", Video(640, 360, { 50, 1 }), Settings(), 640, 360, k25,
      TDeinterlace::None, false, 0 },
    { "rate_40_to_the_ceiling", Video(640, 360, { 40, 1 }), Settings(), 640, 360, k30,
      TDeinterlace::None, false, 0 },
    { "rate_variable_phone",
      With(Video(640, 360, { 2983, 100 }), [](auto &i) { i.variableRate = true; }), Settings(), 640,
      360, kNtsc, TDeinterlace::None, false, 0 },
    { "rate_unknown_takes_the_setting", Video(640, 360, {}), Settings(), 640, 360, k30,
      TDeinterlace::None, false, 0 },
    { "rate_setting_12_5",
      Video(640, 360, k25),
      With(Settings(), [](auto &s) { s.FrameRate = QStringLiteral("12.5"); }),
      640,
      360,
      { 25, 2 },
      TDeinterlace::None,
      false,
      0 },
    // HDR is tone-mapped; SDR is left alone.
    { "hdr_hlg",
      With(Video(3840, 2160), [](auto &i) { i.colorTransfer = QStringLiteral("arib-std-b67"); }),
      Settings(), 888, 500, k25, TDeinterlace::None, true, 0 },
    { "hdr_pq_webm",
      With(Video(3840, 2160), [](auto &i) { i.colorTransfer = QStringLiteral("smpte2084"); }),
      Settings(TOutputFormat::WEBM), 888, 500, k25, TDeinterlace::None, true, 0 },
    { "sdr_bt709",
      With(Video(1280, 720), [](auto &i) { i.colorTransfer = QStringLiteral("bt709"); }),
      Settings(), 888, 500, k25, TDeinterlace::None, false, 0 },
    // More than two channels become stereo, except in FLV.
    { "surround_mp4", With(Video(640, 360), [](auto &i) { i.soundChannels = 6; }), Settings(), 640,
      360, k25, TDeinterlace::None, false, 2 },
    { "surround_webm", With(Video(640, 360), [](auto &i) { i.soundChannels = 6; }),
      Settings(TOutputFormat::WEBM), 640, 360, k25, TDeinterlace::None, false, 2 },
    { "surround_flv", With(Video(640, 360), [](auto &i) { i.soundChannels = 6; }),
      Settings(TOutputFormat::FLV), 640, 360, k25, TDeinterlace::None, false, 0 },
};

class PicturePlans : public testing::TestWithParam<PlanCase>
{
};

TEST_P(PicturePlans, FollowTheInput)
{
    const PlanCase &c = GetParam();
    const TPicturePlan plan = PlanPicture(c.input, c.settings);
    EXPECT_EQ(plan.width, c.width);
    EXPECT_EQ(plan.height, c.height);
    EXPECT_EQ(plan.frameRate, c.rate) << plan.frameRate.num << "/" << plan.frameRate.den;
    EXPECT_EQ(plan.deinterlace, c.deinterlace);
    EXPECT_EQ(plan.toneMap, c.toneMap);
    EXPECT_EQ(plan.soundChannels, c.soundChannels);
    // Whatever the case, the picture ends in square pixels at the planned size.
    const QString filters = plan.videoFilters;
    EXPECT_TRUE(filters.contains(QStringLiteral("scale=%1:%2").arg(c.width).arg(c.height)))
        << filters.toStdString();
    EXPECT_TRUE(filters.endsWith(QLatin1String(",setsar=1"))) << filters.toStdString();
    EXPECT_EQ(filters.contains(QLatin1String("bwdif")), c.deinterlace != TDeinterlace::None);
    EXPECT_EQ(filters.contains(QLatin1String("idet")), c.deinterlace == TDeinterlace::Detected);
    EXPECT_EQ(filters.contains(QLatin1String("tonemap")), c.toneMap);
    EXPECT_EQ(!plan.colourArgs.isEmpty(), c.toneMap);
    // Within the box, turned or not, unless stretched to it.
    const int longSide = std::max(c.settings.Width, c.settings.Height) + 1;
    EXPECT_LE(std::max(plan.width, plan.height), longSide);
}

INSTANTIATE_TEST_SUITE_P(Table, PicturePlans, testing::ValuesIn(kPlans),
                         [](const auto &info) { return std::string(info.param.name); });

// The mend of damaged times for a steady stream of the given frame length, with no length known.
QString SteadyMend(const char *frameSeconds)
{
    return QStringLiteral("setpts=if(isnan(PREV_OUTT)+not(gt(abs(T-PREV_OUTT)\\,10))\\,PTS\\,"
                          "PREV_OUTPTS+%1/TB),")
        .arg(QLatin1String(frameSeconds));
}

TEST(PicturePlan, FiltersComeInTheirOrder)
{
    TInputProperties dvd = Video(720, 576);
    dvd.pixelShape = { 64, 45 };
    dvd.fieldOrder = QStringLiteral("tt");
    EXPECT_EQ(PlanPicture(dvd, Settings()).videoFilters,
              "bwdif=mode=send_frame:parity=auto:deint=all," + SteadyMend("0.040000")
                  + "fps=25,scale=888:500,setsar=1");
    TInputProperties hdr = Video(3840, 2160, { 60, 1 });
    hdr.colorTransfer = QStringLiteral("smpte2084");
    EXPECT_EQ(PlanPicture(hdr, Settings()).videoFilters,
              SteadyMend("0.016667")
                  + "fps=30,scale=888:500,zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,"
                    "tonemap=tonemap=hable:desat=0,zscale=t=bt709:m=bt709:r=tv,format=yuv420p,"
                    "setsar=1");
}

TEST(PicturePlan, SoundOnlyInputHasNoPictureFilters)
{
    TInputProperties sound;
    sound.hasSound = true;
    sound.soundChannels = 6;
    const TPicturePlan plan = PlanPicture(sound, Settings());
    EXPECT_TRUE(plan.videoFilters.isEmpty());
    EXPECT_EQ(plan.width, 0);
    EXPECT_EQ(plan.soundChannels, 2);
}

struct RateCase
{
    const char *text;
    TRatio rate;
};

TEST(PicturePlan, RateFromSettingReadsPlainDecimals)
{
    const RateCase cases[] = {
        { "30", { 30, 1 } },
        { "29.97", { 2997, 100 } },
        { "12.5", { 25, 2 } },
        { "0", {} },
        { "", {} },
        { "-30", {} },
        { "1e3", {} },
        { "30 ", {} },
        { "99999999999999999999", {} },
    };
    for (const RateCase &c : cases)
        EXPECT_EQ(RateFromSetting(QString::fromLatin1(c.text)), c.rate) << c.text;
}

TEST(PicturePlan, SteadyRateSnapsToUsualRates)
{
    EXPECT_EQ(SteadyRate({ 2997, 100 }, false), (TRatio { 30000, 1001 }));
    EXPECT_EQ(SteadyRate({ 24, 1 }, false), (TRatio { 24, 1 }));
    EXPECT_EQ(SteadyRate({ 18, 1 }, false), (TRatio { 18, 1 }));
    EXPECT_EQ(SteadyRate({ 90000, 5000 }, false), (TRatio { 18, 1 }));
    EXPECT_EQ(SteadyRate({ 18123, 1000 }, true), (TRatio { 18123, 1000 }));
    EXPECT_EQ(SteadyRate({ 0, 0 }, true), TRatio());
    // A broken time base says nothing: the setting applies.
    EXPECT_EQ(SteadyRate({ 90000, 1 }, false), TRatio());
    EXPECT_EQ(SteadyRate({ 9000000000000000000, 1 }, true), TRatio());
    EXPECT_EQ(SteadyRate({ 25, 9000000000000000000 }, true), TRatio());
}

} // namespace

namespace {

// A variable rate is kept under a ceiling that holds at every moment; a steady one is evened by
// the filters.
TEST(PicturePlan, AVariableRateKeepsItsTimesUnderTheCeiling)
{
    TInputProperties screen = Video(1280, 720, { 31, 2 });
    screen.variableRate = true;
    const TPicturePlan kept = PlanPicture(screen, Settings());
    EXPECT_TRUE(kept.keepsTimestamps);
    EXPECT_FALSE(kept.videoFilters.contains(QStringLiteral("fps=")))
        << kept.videoFilters.toStdString();
    EXPECT_EQ(kept.rateArgs, QStringList({ "-fps_mode", "vfr", "-r", "30" }));

    const TPicturePlan steady = PlanPicture(Video(1280, 720, { 60, 1 }), Settings());
    EXPECT_FALSE(steady.keepsTimestamps);
    EXPECT_TRUE(steady.rateArgs.isEmpty());
    EXPECT_TRUE(steady.videoFilters.startsWith(SteadyMend("0.016667") + "fps=30,"))
        << steady.videoFilters.toStdString();
}

// A picture dated outside the input's length, or a steady stream's jump of more than ten
// seconds, takes the time one frame after the picture before it; a variable rate's pauses are
// its own and only the length bounds them.
TEST(PicturePlan, DamagedTimesAreMendedBeforeTheRateFilter)
{
    struct MendCase
    {
        const char *name;
        bool variableRate;
        double duration;
        const char *mend; // "" for none
    } const cases[] = {
        { "steady, length known", false, 30,
          "setpts=if(isnan(PREV_OUTT)+not(not(between(T\\,-1\\,31.600))+gt(abs(T-PREV_OUTT)\\,10))"
          "\\,PTS\\,PREV_OUTPTS+0.040000/TB)" },
        { "steady, length unknown", false, -1,
          "setpts=if(isnan(PREV_OUTT)+not(gt(abs(T-PREV_OUTT)\\,10))\\,PTS\\,PREV_OUTPTS+0.040000/"
          "TB)" },
        { "variable, length known", true, 30,
          "setpts=if(isnan(PREV_OUTT)+not(not(between(T\\,-1\\,31.600)))\\,PTS\\,PREV_OUTPTS+0."
          "040000/TB)" },
        { "variable, length unknown", true, -1, "" },
    };
    for (const MendCase &c : cases) {
        TInputProperties input = Video(720, 576);
        input.variableRate = c.variableRate;
        input.duration = c.duration;
        const QStringList filters
            = PlanPicture(input, Settings())
                  .videoFilters.split(QRegularExpression(QStringLiteral("(?<!\\\\),")));
        const qsizetype mend = filters.indexOf(QRegularExpression(QStringLiteral("^setpts=.*")));
        if (*c.mend == 0) {
            EXPECT_EQ(mend, -1) << c.name;
            continue;
        }
        ASSERT_GE(mend, 0) << c.name;
        EXPECT_EQ(filters[mend], QLatin1String(c.mend)) << c.name;
        // Before any filter that sets the rate or the size.
        for (qsizetype i = 0; i < mend; ++i)
            EXPECT_FALSE(filters[i].startsWith("fps=") || filters[i].startsWith("scale="))
                << c.name;
    }
}

} // namespace

namespace {

qsizetype FilterIndex(const QStringList &filters, const QString &start)
{
    for (qsizetype i = 0; i < filters.size(); ++i)
        if (filters.at(i).startsWith(start))
            return i;
    return -1;
}

// The bars are cut before the picture is scaled, and the box is fitted to what is kept: in the
// picture as shown, whether the container turns it or its pixels are not square.
TEST(PicturePlanEdit, TheCropComesBeforeTheScaleAndTheBoxFitsIt)
{
    const TInputProperties dvd = With(Video(720, 576), [](auto &i) { i.pixelShape = { 64, 45 }; });
    const struct
    {
        const char *name;
        TInputProperties input;
        TCrop crop;
        double shownRatio; // width over height of the part kept, as shown
    } cases[] = {
        { "letterboxed 2.40", Video(1920, 1080), { 1920, 800, 0, 140 }, 2.4 },
        { "pillarboxed 4:3", Video(1920, 1080), { 1440, 1080, 240, 0 }, 4.0 / 3 },
        { "phone turned",
          With(Video(1920, 1080), [](auto &i) { i.rotation = 90; }),
          { 1080, 1500, 0, 210 },
          1080.0 / 1500 },
        { "DVD pixels", dvd, { 720, 432, 0, 72 }, 720 * 64.0 / 45 / 432 },
        { "DVD pixels turned",
          With(dvd, [](auto &i) { i.rotation = 270; }),
          { 576, 600, 0, 60 },
          576 / (600 * 64.0 / 45) },
    };
    for (const auto &c : cases) {
        TPictureEdit edit;
        edit.crop = c.crop;
        const TPicturePlan plan = PlanPicture(c.input, Settings(), edit);
        const QString crop = QStringLiteral("crop=%1:%2:%3:%4")
                                 .arg(c.crop.width)
                                 .arg(c.crop.height)
                                 .arg(c.crop.x)
                                 .arg(c.crop.y);
        const qsizetype cropAt = FilterIndex(plan.filters, crop);
        const qsizetype scaleAt = FilterIndex(plan.filters, QStringLiteral("scale="));
        ASSERT_GE(cropAt, 0) << c.name << ": " << plan.videoFilters.toStdString();
        EXPECT_LT(cropAt, scaleAt) << c.name << ": " << plan.videoFilters.toStdString();
        EXPECT_EQ(plan.videoFilters, plan.filters.join(QLatin1Char(','))) << c.name;
        // Within the box lying as the picture does, one side filling it, the shape kept.
        const bool portrait = c.shownRatio < 1;
        EXPECT_LE(plan.width, portrait ? 500 : 900) << c.name;
        EXPECT_LE(plan.height, portrait ? 900 : 500) << c.name;
        EXPECT_TRUE(plan.width >= (portrait ? 498 : 898) || plan.height >= (portrait ? 898 : 498))
            << c.name << ": " << plan.width << " x " << plan.height;
        EXPECT_NEAR(double(plan.width) / plan.height, c.shownRatio, 0.02)
            << c.name << ": " << plan.width << " x " << plan.height;
        EXPECT_EQ(plan.width % 2, 0) << c.name;
        EXPECT_EQ(plan.height % 2, 0) << c.name;
    }
    // An invalid crop is no crop.
    TPictureEdit none;
    none.crop = TCrop { 0, 800, 0, 140 };
    EXPECT_EQ(PlanPicture(Video(1920, 1080), Settings(), none).videoFilters,
              PlanPicture(Video(1920, 1080), Settings()).videoFilters);
}

// Picture subtitles are drawn on the whole picture once its fields are woven and before its
// times or size change; text subtitles are drawn after the scale, at the output's size.
TEST(PicturePlanEdit, SubtitlesDrawnWhereTheyBelong)
{
    TInputProperties dvd = Video(720, 576);
    dvd.pixelShape = { 64, 45 };
    dvd.fieldOrder = QStringLiteral("tt");
    TPictureEdit pictures;
    pictures.burnPictureStream = 3;
    pictures.crop = TCrop { 720, 432, 0, 72 };
    const TPicturePlan drawn = PlanPicture(dvd, Settings(), pictures);
    EXPECT_EQ(drawn.overlayStream, 3);
    ASSERT_EQ(drawn.overlayAfter, 1) << drawn.videoFilters.toStdString();
    EXPECT_TRUE(drawn.filters.at(0).startsWith(QStringLiteral("bwdif")));
    EXPECT_LT(drawn.overlayAfter, FilterIndex(drawn.filters, QStringLiteral("fps=")));
    EXPECT_LT(drawn.overlayAfter, FilterIndex(drawn.filters, QStringLiteral("crop=")));
    EXPECT_LT(drawn.overlayAfter, FilterIndex(drawn.filters, QStringLiteral("scale=")));
    // Without any filter before it, the overlay takes the input's picture.
    TPictureEdit only;
    only.burnPictureStream = 2;
    EXPECT_EQ(PlanPicture(Video(1280, 720), Settings(), only).overlayAfter, 0);
    EXPECT_EQ(PlanPicture(Video(1280, 720), Settings()).overlayStream, -1);

    TPictureEdit text;
    text.burnTextFile = QStringLiteral("/t/passe-1-a-subtitles.ass");
    TInputProperties hdr = Video(3840, 2160);
    hdr.colorTransfer = QStringLiteral("smpte2084");
    for (const TInputProperties &input : { Video(1920, 1080), hdr }) {
        const TPicturePlan plan = PlanPicture(input, Settings(), text);
        const qsizetype at
            = plan.filters.indexOf(QStringLiteral("subtitles=filename=/t/passe-1-a-subtitles.ass"));
        ASSERT_GE(at, 0) << plan.videoFilters.toStdString();
        EXPECT_GT(at, FilterIndex(plan.filters, QStringLiteral("scale=")));
        EXPECT_GT(at, FilterIndex(plan.filters, QStringLiteral("tonemap")));
        EXPECT_EQ(plan.filters.last(), QStringLiteral("setsar=1"));
        EXPECT_EQ(plan.overlayStream, -1);
    }
    // The work file's path is escaped for the filter description.
    text.burnTextFile = QStringLiteral("/t/a,b;[c]'d:e/s.ass");
    EXPECT_TRUE(PlanPicture(Video(1920, 1080), Settings(), text)
                    .videoFilters.contains(QStringLiteral(
                        "subtitles=filename=/t/a\\,b\\;\\[c\\]\\\\\\'d\\\\:e/s.ass,setsar=1")))
        << PlanPicture(Video(1920, 1080), Settings(), text).videoFilters.toStdString();
}

TEST(PicturePlanEdit, ThePartAndTheSound)
{
    const struct
    {
        double start, end;
        bool noSound;
        double cutStart, cutSeconds;
    } cases[] = {
        { 0, -1, false, 0, 0 }, { 20, 60.5, false, 20, 40.5 }, { 20, -1, false, 20, 0 },
        { 0, 30, true, 0, 30 }, { -5, 10, false, 0, 10 },      { 30, 20, false, 30, 0 },
    };
    for (const auto &c : cases) {
        TPictureEdit edit;
        edit.start = c.start;
        edit.end = c.end;
        edit.noSound = c.noSound;
        const TPicturePlan plan = PlanPicture(Video(1280, 720), Settings(), edit);
        EXPECT_DOUBLE_EQ(plan.cutStart, c.cutStart) << c.start << ' ' << c.end;
        EXPECT_DOUBLE_EQ(plan.cutSeconds, c.cutSeconds) << c.start << ' ' << c.end;
        EXPECT_EQ(plan.noSound, c.noSound) << c.start << ' ' << c.end;
    }
}

} // namespace
