// The looks at the video beside the dialog: the encoder's arguments for the picture at a time
// and for the bars probes, the probes' times, the reading of the detector's print and the bars
// found over the probes.
#include "UVideoPeek.h"

#include "UPathRules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

QStringList Split(const char *words)
{
    return QString::fromUtf8(words).split(QLatin1Char(' '));
}

struct TurnedCase
{
    const char *name;
    bool hasVideo;
    int width, height, rotation;
    QSize shown;
};

const TurnedCase kTurned[] = {
    { "no_picture", false, 640, 480, 0, { 0, 0 } },
    { "upright", true, 640, 480, 0, { 640, 480 } },
    { "upside_down", true, 640, 480, 180, { 640, 480 } },
    { "phone_quarter", true, 640, 480, 90, { 480, 640 } },
    { "phone_three_quarters", true, 640, 480, 270, { 480, 640 } },
    { "no_size", true, 0, 480, 90, { 0, 0 } },
};

class TurnedSize_ : public testing::TestWithParam<TurnedCase>
{
};

// Crops are found and applied in the picture as the encoder turns it, in its own pixels.
TEST_P(TurnedSize_, IsThePictureTheEncoderTurned)
{
    const TurnedCase &c = GetParam();
    TInputProperties input;
    input.hasVideo = c.hasVideo;
    input.width = c.width;
    input.height = c.height;
    input.rotation = c.rotation;
    input.pixelShape = { 64, 45 }; // never applied: cropdetect counts stored pixels
    EXPECT_EQ(TurnedPictureSize(input), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Table, TurnedSize_, testing::ValuesIn(kTurned),
                         [](const auto &info) { return std::string(info.param.name); });

// An exact seek before the input, one picture of the chosen stream fitted in the box, written
// as PNG onto our own file, the paths handed as files.
TEST(PictureAtArgs, OnePictureFromAnExactSeekOntoOurFile)
{
    const QStringList args
        = PictureAtArgs(QStringLiteral("/t/KWConvert.exe"), QStringLiteral("-v/plage:1.mp4"), 62.5,
                        320, 180, QStringLiteral("/s/peek-1.png"), 3);
    const QString scale
        = QStringLiteral("scale=w='max(1,round(iw*sar*min(1,min(320/(iw*sar),180/ih))))'"
                         ":h='max(1,round(ih*min(1,min(320/(iw*sar),180/ih))))',setsar=1");
    QStringList expected = Split("/t/KWConvert.exe -nostdin -hide_banner -nostats -loglevel error "
                                 "-ss 62.500 -i file:-v/plage:1.mp4 -map 0:3 -frames:v 1 -an -sn "
                                 "-dn -vf SCALE -c:v png -f image2 -update 1 -y "
                                 "file:/s/peek-1.png");
    expected[expected.indexOf(QStringLiteral("SCALE"))] = scale;
    EXPECT_EQ(args, expected);
}

struct PictureCase
{
    const char *name;
    double seconds;
    int maxWidth, maxHeight, stream;
    const char *seek, *map, *box;
};

const PictureCase kPictures[] = {
    { "start", 0, 320, 180, -1, "0.000", "0:V:0", "min(320/(iw*sar),180/ih)" },
    { "before_start", -4, 320, 180, -1, "0.000", "0:V:0", "min(320/(iw*sar),180/ih)" },
    { "not_a_number", std::nan(""), 320, 180, 0, "0.000", "0:0", "min(320/(iw*sar),180/ih)" },
    { "a_picture_in", 1.0 / 30, 320, 180, 1, "0.033", "0:1", "min(320/(iw*sar),180/ih)" },
    { "no_box", 5, 0, -3, -1, "5.000", "0:V:0", "min(1/(iw*sar),1/ih)" },
};

class PictureAtArgs_ : public testing::TestWithParam<PictureCase>
{
};

// The seek is never before the video, the stream is the one asked for or the first picture
// that is no cover, and the box is at least a pixel.
TEST_P(PictureAtArgs_, SeekStreamAndBox)
{
    const PictureCase &c = GetParam();
    const QStringList args
        = PictureAtArgs(QStringLiteral("/t/e"), QStringLiteral("/v/a.mp4"), c.seconds, c.maxWidth,
                        c.maxHeight, QStringLiteral("/s/p.png"), c.stream);
    const qsizetype seek = args.indexOf(QStringLiteral("-ss"));
    ASSERT_GT(seek, 0);
    EXPECT_LT(seek, args.indexOf(QStringLiteral("-i")));
    EXPECT_EQ(args.value(seek + 1), QLatin1String(c.seek));
    EXPECT_EQ(args.value(args.indexOf(QStringLiteral("-map")) + 1), QLatin1String(c.map));
    EXPECT_TRUE(args.value(args.indexOf(QStringLiteral("-vf")) + 1).contains(QLatin1String(c.box)))
        << args.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(args.last(), QStringLiteral("file:/s/p.png"));
}

INSTANTIATE_TEST_SUITE_P(Table, PictureAtArgs_, testing::ValuesIn(kPictures),
                         [](const auto &info) { return std::string(info.param.name); });

// A seek before the input, twelve pictures through the detector, its answers written to our
// print file (escaped as a filter's value, whatever its folder holds), nothing else written.
TEST(BarsProbeArgs, TwelvePicturesThroughTheDetectorIntoOurPrint)
{
    const QString print = QStringLiteral("/s/a,b[c]:d'e/bars-0.txt");
    const QStringList args = BarsProbeArgs(QStringLiteral("/t/KWConvert.exe"),
                                           QStringLiteral("/v/plage.mp4"), 12.25, print);
    QStringList expected = Split("/t/KWConvert.exe -nostdin -hide_banner -nostats -loglevel error "
                                 "-ss 12.250 -i file:/v/plage.mp4 -map 0:V:0 -frames:v 12 -an -sn "
                                 "-dn -vf FILTERS -f null -");
    expected[expected.indexOf(QStringLiteral("FILTERS"))]
        = QStringLiteral("cropdetect=limit=0.094:round=2:reset=0,metadata=mode=print:file=")
        + FilterPathArgument(QStringLiteral("file:") + print);
    EXPECT_EQ(args, expected);
    EXPECT_EQ(BarsProbeArgs(QStringLiteral("/t/e"), QStringLiteral("/v/a.mkv"), 1, print, 2)
                  .value(args.indexOf(QStringLiteral("-map")) + 1),
              QStringLiteral("0:2"));
}

struct TimesCase
{
    const char *name;
    double start, end, duration;
    QList<double> times;
};

const TimesCase kTimes[] = {
    { "unknown_length", 0, -1, -1, {} },
    { "unknown_length_nan", 0, -1, std::nan(""), {} },
    { "start_not_a_number", std::nan(""), -1, 10, {} },
    { "empty_part", 4, 4, 10, {} },
    { "end_before_start", 5, 3, 10, {} },
    { "start_past_the_end", 12, -1, 10, {} },
    { "whole_ten_seconds", 0, -1, 10, { 1, 3, 5, 7, 9 } },
    { "a_hundred_seconds", 0, -1, 100, { 1, 25.5, 50, 74.5, 99 } },
    { "part_of_a_minute", 20, 40, 60, { 21, 25.5, 30, 34.5, 39 } },
    { "end_past_the_length", 0, 100, 10, { 1, 3, 5, 7, 9 } },
    { "end_given_length_unknown", 0, 10, -1, { 1, 3, 5, 7, 9 } },
    { "start_before_zero", -5, -1, 10, { 1, 3, 5, 7, 9 } },
    { "three_seconds", 2, 5, 10, { 3, 4 } },
    { "three_and_a_half", 0, -1, 3.5, { 1, 2.5 } },
    { "two_seconds", 3, 5, 10, { 4 } },
    { "a_picture_long", 0, -1, 0.04, { 0.02 } },
};

class BarsProbeTimes_ : public testing::TestWithParam<TimesCase>
{
};

// Spread over the part clear of its first and last second (titles, fades), within the part,
// at most five; a short part is looked at in its middle.
TEST_P(BarsProbeTimes_, SpreadOverThePart)
{
    const TimesCase &c = GetParam();
    const QList<double> times = BarsProbeTimes(c.start, c.end, c.duration);
    ASSERT_EQ(times.size(), c.times.size());
    for (qsizetype i = 0; i < times.size(); ++i)
        EXPECT_NEAR(times[i], c.times[i], 1e-9) << i;
    EXPECT_LE(times.size(), kBarsProbes);
}

INSTANTIATE_TEST_SUITE_P(Table, BarsProbeTimes_, testing::ValuesIn(kTimes),
                         [](const auto &info) { return std::string(info.param.name); });

// As the real detector prints them: a 640 x 360 picture in 640 x 480 (FFmpeg 5.1), and an all
// black picture, whose extents cross.
const char kLetterboxBlock[] = "lavfi.cropdetect.x1=0\n"
                               "lavfi.cropdetect.x2=639\n"
                               "lavfi.cropdetect.y1=60\n"
                               "lavfi.cropdetect.y2=419\n"
                               "lavfi.cropdetect.w=640\n"
                               "lavfi.cropdetect.h=360\n"
                               "lavfi.cropdetect.x=0\n"
                               "lavfi.cropdetect.y=60\n";
const char kBlackBlock[] = "lavfi.cropdetect.x1=319\n"
                           "lavfi.cropdetect.x2=0\n"
                           "lavfi.cropdetect.y1=239\n"
                           "lavfi.cropdetect.y2=0\n"
                           "lavfi.cropdetect.w=-318\n"
                           "lavfi.cropdetect.h=-238\n"
                           "lavfi.cropdetect.x=320\n"
                           "lavfi.cropdetect.y=240\n";

QByteArray Frame(int n)
{
    return QByteArray("frame:") + QByteArray::number(n) + "    pts:" + QByteArray::number(512 * n)
        + "    pts_time:" + QByteArray::number(0.04 * n) + "\n";
}

struct PrintCase
{
    const char *name;
    QByteArray printed;
    std::optional<TCrop> crop;
};

const TCrop kLetterbox { 640, 360, 0, 60 };

const PrintCase kPrints[] = {
    { "letterbox", Frame(2) + kLetterboxBlock + Frame(3) + kLetterboxBlock, kLetterbox },
    { "all_black", Frame(2) + kBlackBlock + Frame(3) + kBlackBlock, std::nullopt },
    { "black_then_picture", Frame(2) + kBlackBlock + Frame(3) + kLetterboxBlock, kLetterbox },
    { "last_block_cut", Frame(2) + kLetterboxBlock + Frame(3) + "lavfi.cropdetect.w=6",
      kLetterbox },
    { "only_a_cut_block", Frame(2) + "lavfi.cropdetect.w=640\nlavfi.cropdetect.h=360\n",
      std::nullopt },
    { "keys_before_any_frame", QByteArray(kLetterboxBlock), std::nullopt },
    { "nothing", QByteArray(), std::nullopt },
    { "not_numbers",
      Frame(2)
          + "lavfi.cropdetect.w=640\nlavfi.cropdetect.h=abc\n"
            "lavfi.cropdetect.x=0\nlavfi.cropdetect.y=60\n",
      std::nullopt },
    { "beyond_any_picture",
      Frame(2)
          + "lavfi.cropdetect.w=99999999999\nlavfi.cropdetect.h=360\n"
            "lavfi.cropdetect.x=0\nlavfi.cropdetect.y=60\n",
      std::nullopt },
    { "zero_wide",
      Frame(2)
          + "lavfi.cropdetect.w=0\nlavfi.cropdetect.h=360\n"
            "lavfi.cropdetect.x=0\nlavfi.cropdetect.y=60\n",
      std::nullopt },
    { "the_log_line_is_no_answer",
      "[Parsed_cropdetect_0 @ 0x55ae514d2dc0] x1:0 x2:639 y1:60 y2:419 w:640 h:360 x:0 y:60 "
      "pts:3072 t:0.240000 crop=640:360:0:60\n",
      std::nullopt },
    { "windows_line_ends", QByteArray(Frame(2) + kLetterboxBlock).replace("\n", "\r\n"),
      kLetterbox },
};

class ParseCropPrint_ : public testing::TestWithParam<PrintCase>
{
};

// The last whole picture's answer, which with the detector never reset holds every picture it
// saw; a picture that is all black, a cut or broken answer gives nothing.
TEST_P(ParseCropPrint_, TheLastWholeAnswer)
{
    const PrintCase &c = GetParam();
    EXPECT_EQ(ParseCropPrint(c.printed), c.crop);
}

INSTANTIATE_TEST_SUITE_P(Table, ParseCropPrint_, testing::ValuesIn(kPrints),
                         [](const auto &info) { return std::string(info.param.name); });

struct BarsCase
{
    const char *name;
    QList<TCrop> probes;
    int width, height;
    std::optional<TCrop> bars;
};

const BarsCase kBars[] = {
    { "letterbox", { kLetterbox, kLetterbox, kLetterbox }, 640, 480, kLetterbox },
    { "pillarbox",
      { { 480, 360, 80, 0 }, { 480, 360, 80, 0 } },
      640,
      360,
      TCrop { 480, 360, 80, 0 } },
    // A dark scene shows less than the letterbox: the crop keeps what the others show.
    { "dark_probe", { kLetterbox, { 400, 200, 120, 140 }, kLetterbox }, 640, 480, kLetterbox },
    { "probes_differ",
      { { 600, 300, 20, 70 }, { 620, 340, 10, 64 } },
      640,
      480,
      TCrop { 620, 340, 10, 64 } },
    // Odd places and sides grow to even ones, never past the picture.
    { "odd_grow_even", { { 601, 301, 19, 61 } }, 640, 480, TCrop { 602, 302, 18, 60 } },
    { "odd_picture", { { 300, 200, 21, 21 } }, 321, 241, TCrop { 301, 202, 20, 20 } },
    { "thin_bars", { { 1920, 1064, 0, 8 } }, 1920, 1080, std::nullopt },
    { "thin_sides_real_bars", { { 1904, 800, 8, 140 } }, 1920, 1080, TCrop { 1920, 800, 0, 140 } },
    { "just_over_thin", { { 1920, 1056, 0, 12 } }, 1920, 1080, TCrop { 1920, 1056, 0, 12 } },
    { "no_bars", { { 640, 480, 0, 0 } }, 640, 480, std::nullopt },
    { "no_probe", {}, 640, 480, std::nullopt },
    { "mostly_black", { { 140, 100, 250, 190 } }, 640, 480, std::nullopt },
    { "quarter_kept", { { 160, 480, 240, 0 } }, 640, 480, TCrop { 160, 480, 240, 0 } },
    { "outside_the_picture", { kLetterbox, { 640, 360, 10, 60 } }, 640, 480, std::nullopt },
    { "a_broken_probe", { kLetterbox, { -318, -238, 320, 240 } }, 640, 480, std::nullopt },
    { "unturned_size", { { 320, 480, 0, 80 } }, 640, 320, std::nullopt },
    { "no_picture", { kLetterbox }, 0, 0, std::nullopt },
};

class BarsFound_ : public testing::TestWithParam<BarsCase>
{
};

TEST_P(BarsFound_, TheSmallestCropHoldingEveryProbe)
{
    const BarsCase &c = GetParam();
    const std::optional<TCrop> bars = BarsFound(c.probes, c.width, c.height);
    EXPECT_EQ(bars, c.bars);
    if (bars) {
        for (const TCrop &probe : c.probes) {
            EXPECT_LE(bars->x, probe.x);
            EXPECT_LE(bars->y, probe.y);
            EXPECT_GE(bars->x + bars->width, probe.x + probe.width);
            EXPECT_GE(bars->y + bars->height, probe.y + probe.height);
        }
        EXPECT_LE(bars->x + bars->width, c.width);
        EXPECT_LE(bars->y + bars->height, c.height);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BarsFound_, testing::ValuesIn(kBars),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(BarsText, SaysThePictureKept)
{
    EXPECT_EQ(BarsText(kLetterbox), QStringLiteral("Bandes noires : image gardée 640 × 360"));
    EXPECT_EQ(BarsText(std::nullopt), QStringLiteral("Aucune bande noire trouvée."));
    EXPECT_EQ(BarsText(TCrop {}), QStringLiteral("Aucune bande noire trouvée."));
}

} // namespace
