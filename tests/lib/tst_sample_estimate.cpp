// The size told before a constant-quality job: the sample's parts and arguments, the count of its
// packets and the prediction (tables, no process); then the real encoder's sample against the
// real encode of a small clip, and the runner beside the event loop with the real encoder and
// with the stand-in (a hang, a stop, a new request, a failure, its memory).
#include "USampleEstimate.h"
#include "USampleRun.h"

#include "ChildProcess.h"
#include "Clip.h"
#include "DTools.h"
#include "ProcessTable.h"
#include "UEncodePlan.h"
#include "UFormats.h"
#include "USizeBudget.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace {

using namespace std::chrono_literals;

struct PartsCase
{
    const char *name;
    double seconds;
    QList<TSamplePart> parts;
};

const PartsCase kParts[] = {
    { "unknown", -1, {} },
    { "zero", 0, {} },
    { "not_a_number", std::nan(""), {} },
    { "short_whole", 2, { { 0, 2 } } },
    { "three_seconds_whole", 3, { { 0, 3 } } },
    { "ten_seconds", 10, { { 1.5, 1 }, { 4.5, 1 }, { 7.5, 1 } } },
    { "just_over_whole", 3.5, { { 0.2, 1 }, { 1.25, 1 }, { 2.3, 1 } } },
    { "an_hour", 3600, { { 719.5, 1 }, { 1799.5, 1 }, { 2879.5, 1 } } },
};

class SampleParts_ : public testing::TestWithParam<PartsCase>
{
};

// A short input is encoded whole; a longer one in three parts of a second over its middle, each
// within the input.
TEST_P(SampleParts_, CoverTheMiddleWithinTheInput)
{
    const PartsCase &c = GetParam();
    const QList<TSamplePart> parts = SampleParts(c.seconds);
    ASSERT_EQ(parts.size(), c.parts.size());
    for (qsizetype i = 0; i < parts.size(); ++i) {
        EXPECT_NEAR(parts[i].start, c.parts[i].start, 1e-9) << i;
        EXPECT_NEAR(parts[i].seconds, c.parts[i].seconds, 1e-9) << i;
        EXPECT_GE(parts[i].start, 0);
        EXPECT_LE(parts[i].start + parts[i].seconds, c.seconds + 1e-9);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SampleParts_, testing::ValuesIn(kParts),
                         [](const auto &info) { return std::string(info.param.name); });

QStringList Split(const char *words)
{
    return QString::fromUtf8(words).split(QLatin1Char(' '));
}

// The job's own arguments, with a fast seek and the part's length before the input, and the
// output replaced by the packets' lines on the standard output: nothing names a file to write.
TEST(SampleArgs, TheJobsEncodeOfOnePartToThePipe)
{
    const QStringList job
        = Split("/t/KWConvert.exe -nostdin -i file:/v/plage.mp4 -map 0:0 -map 0:1 "
                "-vf scale=888:500 -c:v libx264 -crf 23 -c:a aac -f mp4 "
                "file:/o/plage-web.mp4");
    EXPECT_EQ(SamplePartArgs(job, { 4.5, 1 }),
              Split("/t/KWConvert.exe -hide_banner -nostats -loglevel error -nostdin -ss 4.500 -t "
                    "1.000 -i file:/v/plage.mp4 -map 0:0 -map 0:1 -vf scale=888:500 -c:v libx264 "
                    "-crf 23 -c:a aac -f mp4 -sn -dn -f framecrc -flush_packets 1 -"));
    // Without an input, or with nothing after it, there is nothing to sample.
    EXPECT_TRUE(SamplePartArgs(Split("/t/KWConvert.exe -nostdin out.mp4"), { 0, 1 }).isEmpty());
    EXPECT_TRUE(SamplePartArgs(Split("/t/KWConvert.exe -i in.mp4"), { 0, 1 }).isEmpty());
    EXPECT_TRUE(SamplePartArgs(job, { 0, 0 }).isEmpty());
    // The job names its codec: that one is kept, whatever the format's list says.
    EXPECT_FALSE(
        SamplePartArgs(job, { 4.5, 1 }, QStringLiteral("libopenh264")).contains("libopenh264"));
    EXPECT_EQ(SamplePartArgs(job, { 4.5, 1 }, QStringLiteral("libopenh264"),
                             QStringLiteral("libfdk_aac")),
              SamplePartArgs(job, { 4.5, 1 }));
    // A job whose container chooses the codecs keeps them by name: the packets' container would
    // choose others (raw pictures, raw sound).
    const QStringList flv
        = Split("/t/KWConvert.exe -nostdin -i file:/v/plage.mp4 -vf scale=888:500 "
                "-b:a 56k -ar 44100 -q:v 5 -f flv file:/o/plage-web.flv");
    EXPECT_EQ(SamplePartArgs(flv, { 0, 2 }, QStringLiteral("flv"), QStringLiteral("libmp3lame")),
              Split("/t/KWConvert.exe -hide_banner -nostats -loglevel error -nostdin -ss 0.000 -t "
                    "2.000 -i file:/v/plage.mp4 -vf scale=888:500 -b:a 56k -ar 44100 -q:v 5 -f flv "
                    "-c:v flv -c:a libmp3lame -sn -dn -f framecrc -flush_packets 1 -"));
}

TInputProperties PlainInput(double seconds, bool sound = true)
{
    TInputProperties input;
    input.hasVideo = true;
    input.videoStream = 0;
    input.width = 1280;
    input.height = 720;
    input.frameRate = { 30, 1 };
    input.pixelFormat = QStringLiteral("yuv420p");
    input.hasSound = sound;
    input.soundStream = sound ? 1 : -1;
    input.soundChannels = sound ? 2 : 0;
    input.duration = seconds;
    return input;
}

TEncodeSpec Spec(TOutputFormat format, TRateMode mode)
{
    TEncodeSpec spec;
    spec.convertExe = QStringLiteral("/t/KWConvert.exe");
    spec.input = QStringLiteral("/v/plage.mp4");
    spec.output = QStringLiteral("/o/plage-web.tmp");
    spec.passLog = QStringLiteral("/o/plage-web.log");
    spec.settings.Format = format;
    spec.settings.RateMode = mode;
    spec.machineMemoryBytes = qint64(16) << 30;
    return spec;
}

// The sample runs the job's last step for each part; what the prediction adds is the plan's:
// the input's length, the format's sound (none without sound), the job's memory bound.
TEST(SampleRequest, FollowsThePlan)
{
    for (const TOutputFormat format : AllOutputFormats()) {
        for (const TRateMode mode : { TRateMode::Quality, TRateMode::BitRate })
            for (const bool sound : { true, false }) {
                SCOPED_TRACE(FormatStoreText(format).toStdString() + " "
                             + RateModeStoreText(mode).toStdString() + (sound ? " sound" : ""));
                const TEncodePlan plan = PlanEncode(Spec(format, mode), PlainInput(20, sound));
                ASSERT_EQ(plan.steps.size(), 1);
                const TSampleRequest request = SampleRequest(plan);
                ASSERT_EQ(request.parts.size(), kSampleParts);
                const QList<TSamplePart> parts = SampleParts(20);
                for (int i = 0; i < kSampleParts; ++i) {
                    EXPECT_EQ(request.parts[i],
                              SamplePartArgs(plan.steps.last().args, parts[i],
                                             FormatEncoders(format).value(0).value(0),
                                             FormatEncoders(format).value(1).value(0)));
                    EXPECT_FALSE(request.parts[i].join(QLatin1Char(' ')).contains("plage-web"));
                    EXPECT_TRUE(request.parts[i].contains(QStringLiteral("-c:v")));
                    EXPECT_TRUE(request.parts[i].contains(QStringLiteral("-c:a")));
                }
                EXPECT_EQ(request.durationSeconds, 20);
                EXPECT_EQ(request.soundKbps, sound ? plan.soundKbps : 0);
                EXPECT_EQ(request.soundKbps > 0, sound);
                EXPECT_EQ(request.memoryBytes, plan.memoryBytes);
                EXPECT_GT(request.memoryBytes, 0);
                // The encoder the job runs, for its key pictures; no "-g" in the job.
                EXPECT_EQ(request.videoEncoder, FormatEncoders(format).value(0).value(0));
                EXPECT_EQ(request.gop, 0);
            }
    }
}

// Nothing to sample: a refused plan, an unknown length, a plan of two passes (its last pass
// needs the first's log).
TEST(SampleRequest, EmptyWhereNothingCanBeSampled)
{
    TInputProperties song = PlainInput(20);
    song.hasVideo = false;
    EXPECT_TRUE(
        SampleRequest(PlanEncode(Spec(TOutputFormat::MP4, TRateMode::BitRate), song)).IsEmpty());
    EXPECT_TRUE(
        SampleRequest(PlanEncode(Spec(TOutputFormat::MP4, TRateMode::BitRate), PlainInput(-1)))
            .IsEmpty());
    const TEncodePlan twoPasses
        = PlanEncode(Spec(TOutputFormat::MP4, TRateMode::Size), PlainInput(20));
    ASSERT_EQ(twoPasses.passes, 2);
    EXPECT_TRUE(SampleRequest(twoPasses).IsEmpty());
    EXPECT_TRUE(
        SampleRequest(PlanEncode(Spec(TOutputFormat::MP4, TRateMode::BitRate), std::nullopt))
            .IsEmpty());
}

struct CountCase
{
    const char *name;
    const char *lines; // '|' between lines
    qint64 bytes;
    double seconds;
    qint64 packets;
    qint64 keys;
    qint64 soundBytes = 0;
    double soundSeconds = 0;
};

const CountCase kCounts[] = {
    { "one_part",
      "#software: Lavf59.27.100|#tb 0: 1/30|#media_type 0: video|"
      "0,         -2,          0,        1,    14172, 0x88831e6e, S=1,        8|"
      "0,         -1,          2,        1,     5874, 0x157861e4, F=0x0, S=1,        8|"
      "0,          0,          1,        1,     2189, 0xa15d2d8f, F=0x0",
      22235, 3.0 / 30, 3, 1 },
    // Each part tells its own time base.
    { "two_parts_two_bases",
      "#tb 0: 1/25|0, 0, 0, 1, 1000, 0x0|0, 1, 1, 1, 500, 0x0|"
      "#tb 0: 1/1000|0, 0, 0, 40, 800, 0x0",
      2300, 2.0 / 25 + 0.04, 3, 3 },
    // Only the picture's stream counts; lines before a time base, and lines that are no packet,
    // count nothing.
    { "sound_and_noise",
      "0, 0, 0, 1, 999, 0x0|#tb 0: 1/30|1, 0, 0, 1024, 400, 0x0|"
      "Svt[info]: SVT [version]:\tSVT-AV1 Encoder Lib v1.4.1|"
      "0, 0, 0, x, 50, 0x0|0, 0, 0, -1, 50, 0x0|0, 0, 0, 1, 5e, 0x0|0, 0, 0, 1, -5, 0x0|"
      "0, 0, 0, 1, 700, 0x0",
      700, 1.0 / 30, 1, 1 },
    // Flags are written only when they are other than "key" alone: a key picture that is also
    // marked corrupt or discarded is still a key one; flags that cannot be read are no key.
    { "flags",
      "#tb 0: 1/10|0, 0, 0, 1, 10, 0x0, F=0x3|0, 1, 1, 1, 20, 0x0, F=0x2|"
      "0, 2, 2, 1, 30, 0x0, F=0x5, S=1, 8|0, 3, 3, 1, 40, 0x0, F=0x4|0, 4, 4, 1, 50, 0x0, F=0xq|"
      "0, 5, 5, 1, 60, 0x0, S=1, 8",
      210, 0.6, 6, 3 },
    // The sound is counted apart, in its own time base; its time base starts no part.
    { "sound_apart",
      "#tb 0: 1/30|#tb 1: 1/48000|0, 0, 0, 1, 5000, 0x0|1, 0, 0, 960, 200, 0x0|"
      "1, 960, 960, 960, 300, 0x0|#tb 1: 1/48000|0, 1, 1, 1, 100, 0x0, F=0x0|"
      "2, 0, 0, 1, 999, 0x0",
      5100, 2.0 / 30, 2, 1, 500, 0.04 },
    { "a_bad_time_base", "#tb 0: 0/30|0, 0, 0, 1, 700, 0x0|#tb 0: 1/x|0, 0, 0, 1, 700, 0x0", 0, 0,
      0, 0 },
    { "nothing", "", 0, 0, 0, 0 },
};

class SampleCount_ : public testing::TestWithParam<CountCase>
{
};

TEST_P(SampleCount_, CountsThePicturesPackets)
{
    const CountCase &c = GetParam();
    TSampleCount count;
    for (const QString &line : QString::fromUtf8(c.lines).split(QLatin1Char('|')))
        count.AddLine(line);
    EXPECT_EQ(count.Bytes(), c.bytes);
    EXPECT_NEAR(count.Seconds(), c.seconds, 1e-9);
    EXPECT_EQ(count.Packets(), c.packets);
    EXPECT_EQ(count.KeyPackets(), c.keys);
    EXPECT_EQ(count.SoundBytes(), c.soundBytes);
    EXPECT_NEAR(count.SoundSeconds(), c.soundSeconds, 1e-9);
    // Only the picture's time base starts a part: the second picture is no part's first.
    if (QByteArray(c.name) == "sound_apart") {
        EXPECT_EQ(count.PacketList().value(1).index, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SampleCount_, testing::ValuesIn(kCounts),
                         [](const auto &info) { return std::string(info.param.name); });

// One part per list of sizes at rate pictures a second; a size below zero is a key picture's.
TSampleCount CountOf(const QList<QList<int>> &parts, int rate)
{
    TSampleCount count;
    for (const QList<int> &sizes : parts) {
        count.AddLine(QStringLiteral("#tb 0: 1/%1").arg(rate));
        for (qsizetype i = 0; i < sizes.size(); ++i)
            count.AddLine(QStringLiteral("0, %1, %1, 1, %2, 0x0%3")
                              .arg(i)
                              .arg(std::abs(sizes[i]))
                              .arg(QLatin1String(sizes[i] < 0 ? "" : ", F=0x0")));
    }
    return count;
}

// A part of pictures at rate a second: a key picture of keyBytes, the others of bytes, and a key
// picture again every keyEvery pictures (0: none).
QList<int> Part(int pictures, int keyBytes, int bytes, int keyEvery = 0)
{
    QList<int> sizes;
    for (int i = 0; i < pictures; ++i)
        sizes << (i == 0 || (keyEvery > 0 && i % keyEvery == 0) ? -keyBytes : bytes);
    return sizes;
}

TSampleRequest RequestOf(double seconds, qint64 soundKbps, const char *encoder = "", int gop = 0)
{
    TSampleRequest request;
    request.durationSeconds = seconds;
    request.soundKbps = soundKbps;
    request.videoEncoder = QString::fromLatin1(encoder);
    request.gop = gop;
    return request;
}

qint64 WithContainer(double bytes)
{
    return qint64(std::ceil(bytes * (1 + kContainerShare))) + kContainerBytes;
}

// Every picture alike where the encoder's key interval is unknown: the picture's bytes per second
// carried to the whole length, the sound at its rate, the container's part as the rate plan
// counts it.
TEST(SamplePrediction, PictureSoundAndContainer)
{
    // 300,000 bytes in 3 s: 800 kbit/s, as a bit-rate plan at 800 kbit/s would expect.
    const TSampleCount count = CountOf({ QList<int>(75, -4000) }, 25);
    // Within a byte or two: the time base is no exact binary fraction.
    EXPECT_NEAR(PredictedBytes(count, RequestOf(30, 128)), ExpectedBytes(30, 800, 128), 2);
    EXPECT_NEAR(PredictedBytes(count, RequestOf(30, 0)), ExpectedBytes(30, 800, 0), 2);
    EXPECT_NEAR(PredictedBytes(count, RequestOf(3600, 96)), ExpectedBytes(3600, 800, 96), 2);
    // Only key pictures (an encoder that makes nothing else): each is its own mean.
    EXPECT_NEAR(PredictedBytes(count, RequestOf(30, 128, "libx264")), ExpectedBytes(30, 800, 128),
                2);
    // Nothing counted, or no length: nothing predicted.
    EXPECT_EQ(PredictedBytes(TSampleCount(), RequestOf(30, 128)), 0);
    EXPECT_EQ(PredictedBytes(count, RequestOf(-1, 128)), 0);
    EXPECT_EQ(PredictedBytes(count, RequestOf(std::nan(""), 128, "libx264")), 0);
    EXPECT_EQ(SampleEstimateText(24000000), QStringLiteral("≈ 24 Mo"));
    EXPECT_EQ(SampleEstimateText(2400000), QStringLiteral("≈ 2,4 Mo"));
    EXPECT_EQ(SampleEstimateText(0), QString());
}

// Each part starts on a key picture where the whole encode has one every interval: the whole's
// key pictures are counted at the parts' first pictures' mean, the others at the others' mean.
TEST(SamplePrediction, KeyPicturesAsManyAsTheWholeEncodeMakes)
{
    // Three parts of a second at 30 pictures a second: a key picture of 20,000 bytes, 29 of
    // 2,000.
    const TSampleCount count
        = CountOf({ Part(30, 20000, 2000), Part(30, 24000, 2000), Part(30, 16000, 2000) }, 30);
    // 60 s: 1,800 pictures, a key one every 250 in x264: 8.
    const double x264 = 8 * 20000.0 + 1792 * 2000.0;
    EXPECT_NEAR(PredictedBytes(count, RequestOf(60, 0, "libx264")), WithContainer(x264), 2);
    // Every picture alike would count a key picture a second, near a quarter more here.
    const qint64 flat = PredictedBytes(count, RequestOf(60, 0));
    EXPECT_NEAR(flat, WithContainer(60 * (20000.0 + 29 * 2000)), 2);
    EXPECT_GT(double(flat) / double(PredictedBytes(count, RequestOf(60, 0, "libx264"))), 1.2);
    // libvpx, one every 128: 15; the job's own "-g 60": 30; the sound on top.
    EXPECT_NEAR(PredictedBytes(count, RequestOf(60, 0, "libvpx-vp9")),
                WithContainer(15 * 20000.0 + 1785 * 2000.0), 2);
    EXPECT_NEAR(PredictedBytes(count, RequestOf(60, 96, "libvpx-vp9", 60)),
                WithContainer(30 * 20000.0 + 1770 * 2000.0 + 96000.0 / 8 * 60), 2);
    // Shorter than one interval: the one key picture at the start.
    EXPECT_NEAR(PredictedBytes(count, RequestOf(5, 0, "libx264")),
                WithContainer(20000.0 + 149 * 2000.0), 2);

    // A key picture where the part's own interval falls (FFmpeg's encoders, one every 12)
    // counts as a key one; one in between (a scene cut) as the pictures between.
    const TSampleCount flv = CountOf({ Part(30, 10000, 1000, 12), Part(30, 10000, 1000, 12) }, 30);
    EXPECT_EQ(flv.KeyPackets(), 6);
    EXPECT_NEAR(PredictedBytes(flv, RequestOf(60, 0, "flv")),
                WithContainer(150 * 10000.0 + 1650 * 1000.0), 2);
    QList<int> cut = Part(30, 10000, 1000);
    cut[15] = -10000;
    const TSampleCount scene = CountOf({ cut, Part(30, 10000, 1000) }, 30);
    const double between = (28 * 1000.0 + 10000 + 29 * 1000) / 58;
    EXPECT_NEAR(PredictedBytes(scene, RequestOf(60, 0, "libx264")),
                WithContainer(8 * 10000.0 + 1792 * between), 2);

    // A short input sampled whole from its start: its own bytes, whatever the interval.
    const TSampleCount whole = CountOf({ Part(60, 30000, 3000, 12) }, 25);
    for (const char *encoder : { "libx264", "flv", "" })
        EXPECT_NEAR(PredictedBytes(whole, RequestOf(2.4, 0, encoder)), WithContainer(whole.Bytes()),
                    2)
            << encoder;
}

struct IntervalCase
{
    const char *encoder;
    int gop;
    double rate;
    int interval;
};

// Measured with FFmpeg 5.1 on generated clips (the pictures between key packets of framecrc).
const IntervalCase kIntervals[] = {
    { "libx264", 0, 30, 250 },
    { "libx264", 0, 60, 250 },
    { "libvpx-vp9", 0, 30, 128 },
    { "libvpx-vp9", 0, 60, 128 },
    { "libsvtav1", 0, 15, 81 },
    { "libsvtav1", 0, 16, 161 },
    { "libsvtav1", 0, 24, 161 },
    { "libsvtav1", 0, 30000.0 / 1001, 161 },
    { "libsvtav1", 0, 30, 161 },
    { "libsvtav1", 0, 47.99999, 321 },
    { "libsvtav1", 0, 50, 321 },
    { "libsvtav1", 0, 59.99999, 321 },
    { "libsvtav1", 0, 120, 641 },
    { "libsvtav1", 0, 0, 0 },
    { "libsvtav1", 0, std::nan(""), 0 },
    { "flv", 0, 25, 12 },
    { "mpeg4", 0, 25, 0 },
    { "", 0, 25, 0 },
    { "libx264", 48, 30, 48 },
    { "libsvtav1", 48, 30, 48 },
    { "", 48, 30, 48 },
};

TEST(SampleKeyInterval, TheJobsOwnOrTheEncodersDefault)
{
    for (const IntervalCase &c : kIntervals)
        EXPECT_EQ(KeyInterval(QString::fromLatin1(c.encoder), c.gop, c.rate), c.interval)
            << c.encoder << " " << c.gop << " " << c.rate;
}

// The sound as the sample's parts came out, where the plan has sound: a variable rate keeps the
// plan's only on average.
TEST(SamplePrediction, TheSoundAsSampled)
{
    TSampleCount count;
    for (int part = 0; part < 3; ++part) {
        count.AddLine(QStringLiteral("#tb 0: 1/25"));
        count.AddLine(QStringLiteral("#tb 1: 1/48000"));
        for (int i = 0; i < 25; ++i)
            count.AddLine(QStringLiteral("0, %1, %1, 1, 4000, 0x0").arg(i));
        // 15,000 bytes a second: 120 kbit/s, where the plan asks 96.
        for (int i = 0; i < 50; ++i)
            count.AddLine(QStringLiteral("1, %1, %1, 960, 300, 0x0").arg(i * 960));
    }
    EXPECT_NEAR(PredictedBytes(count, RequestOf(60, 96)), WithContainer(60 * (100000.0 + 15000)),
                2);
    // A plan without sound counts none, whatever came out.
    EXPECT_NEAR(PredictedBytes(count, RequestOf(60, 0)), WithContainer(60 * 100000.0), 2);
    // No sound counted: the plan's rate.
    EXPECT_NEAR(PredictedBytes(CountOf({ QList<int>(75, -4000) }, 25), RequestOf(60, 96)),
                WithContainer(60 * (100000.0 + 12000)), 2);
}

// A clip of the real encoder, read by the real prober; the settings a test samples with.
class RealSample : public testing::Test
{
protected:
    void SetUp() override
    {
        if (ClipEncoder().isEmpty() || ClipProber().isEmpty())
            GTEST_SKIP() << "the encoder or the prober is not installed";
        ASSERT_TRUE(dir.isValid() && work.isValid());
        clip = dir.filePath(QStringLiteral("rue.mp4"));
        ClipOptions options;
        options.seconds = QStringLiteral("12");
        options.size = { 640, 360 };
        options.motion = ClipMotion::Moving;
        ASSERT_TRUE(MakeClip(clip, options));
        const ProgramOutput probed = RunForOutput(ProbeInputArgs(ClipProber(), clip));
        ASSERT_EQ(probed.status, 0);
        properties = ParseProbedInput(probed.printed);
        ASSERT_TRUE(properties.has_value());
        settings.Format = TOutputFormat::MP4;
        settings.RateMode = TRateMode::Quality;
        settings.Width = 480;
        settings.Height = 270;
    }
    TEncodePlan Plan(const QString &output) const
    {
        TEncodeSpec spec;
        spec.convertExe = ClipEncoder();
        spec.input = clip;
        spec.output = output;
        spec.settings = settings;
        return PlanEncode(spec, properties);
    }
    // What the folder the encoder ran in holds: a sample leaves nothing there.
    QStringList WorkFiles() const
    {
        return QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir dir;
    QTemporaryDir work;
    QString clip;
    std::optional<TInputProperties> properties;
    TConversionSettings settings;
};

// How far the prediction may be from the real file: a second of each part of a moving picture
// against the whole encode at constant quality (1.06 here; 1.16 before key pictures were
// carried apart).
constexpr double kRatioBound = 1.2;

TEST_F(RealSample, PredictsTheRealEncodesSize)
{
    const QString output = dir.filePath(QStringLiteral("rue-web.mp4"));
    const TEncodePlan plan = Plan(output);
    ASSERT_TRUE(plan.refusal.isEmpty());
    const TSampleRequest request = SampleRequest(plan);
    ASSERT_EQ(request.parts.size(), kSampleParts);
    TSampleCount count;
    for (const QStringList &part : request.parts) {
        const TRunOutcome outcome
            = RunCaptured(work.path(), part, nullptr,
                          [&](QStringList *, const QString &line) { count.AddLine(line); });
        ASSERT_EQ(outcome.kind, TRunOutcome::Kind::Exited);
        ASSERT_EQ(outcome.code, 0);
    }
    EXPECT_NEAR(count.Seconds(), kSampleParts * kSamplePartSeconds, 0.1);
    const qint64 predicted = PredictedBytes(count, request);
    EXPECT_TRUE(WorkFiles().isEmpty()) << WorkFiles().join(' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(output));

    const TRunOutcome job = RunCaptured(work.path(), plan.steps.last().args, nullptr, {});
    ASSERT_EQ(job.kind, TRunOutcome::Kind::Exited);
    ASSERT_EQ(job.code, 0);
    const qint64 real = QFileInfo(output).size();
    ASSERT_GT(real, 0);
    const double ratio = double(predicted) / double(real);
    EXPECT_LT(ratio, kRatioBound) << predicted << " predicted, " << real << " real";
    EXPECT_GT(ratio, 1 / kRatioBound) << predicted << " predicted, " << real << " real";
    std::cout << "prediction " << predicted << " B, real " << real << " B, ratio " << ratio << "\n";

    // The runner beside the event loop says about the same.
    TSampleRunner runner;
    QSignalSpy estimated(&runner, &TSampleRunner::Estimated);
    QSignalSpy failed(&runner, &TSampleRunner::Failed);
    runner.Start(request);
    EXPECT_TRUE(runner.IsRunning());
    ASSERT_TRUE(estimated.wait(30000));
    EXPECT_TRUE(failed.isEmpty());
    const qint64 told = estimated.at(0).at(0).toLongLong();
    EXPECT_NEAR(double(told) / double(predicted), 1, 0.1) << told << " " << predicted;
    EXPECT_FALSE(runner.IsRunning());
    EXPECT_EQ(runner.Request(), request);
}

// The stand-in encoder: what it prints, and whether it hangs, fails or grows.
class StandInSample : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const char *name :
             { "FAKE_ENCODER_LINES", "FAKE_ENCODER_HANG", "FAKE_ENCODER_EXIT",
               "FAKE_ENCODER_HOLD_MB", "FAKE_ENCODER_RUNS", "FAKE_ENCODER_DELAY_MS" })
            qunsetenv(name);
        ASSERT_TRUE(dir.isValid());
        runs = dir.filePath(QStringLiteral("runs"));
        qputenv("FAKE_ENCODER_RUNS", QFile::encodeName(runs));
        // A second of 25 pictures of 1,000 bytes for each part.
        QStringList lines { QStringLiteral("#tb 0: 1/25\\n") };
        for (int i = 0; i < 25; ++i)
            lines << QStringLiteral("0, %1, %1, 1, 1000, 0x0\\n").arg(i);
        qputenv("FAKE_ENCODER_LINES", lines.join(QLatin1Char('|')).toUtf8());
        TEncodeSpec spec;
        spec.convertExe = QStringLiteral(FAKE_ENCODER);
        spec.input = dir.filePath(QStringLiteral("plage.mp4"));
        spec.output = dir.filePath(QStringLiteral("plage-web.mp4"));
        spec.settings.Format = TOutputFormat::MP4;
        request = SampleRequest(PlanEncode(spec, PlainInput(60)));
        ASSERT_EQ(request.parts.size(), kSampleParts);
    }
    void TearDown() override
    {
        for (const char *name : { "FAKE_ENCODER_LINES", "FAKE_ENCODER_HANG", "FAKE_ENCODER_EXIT",
                                  "FAKE_ENCODER_HOLD_MB", "FAKE_ENCODER_RUNS" })
            qunsetenv(name);
        EXPECT_TRUE(WaitUntil([] { return CountZombieChildren() == 0; }, 5s));
    }
    int Runs() const
    {
        QFile file(runs);
        return file.open(QIODevice::ReadOnly) ? int(file.readAll().count('\n')) : 0;
    }
    // Lets the event loop run for a while: what must not come has had its chance.
    static void Pump(int ms)
    {
        QSignalSpy never(QCoreApplication::instance(), &QObject::destroyed);
        never.wait(ms);
    }

    QTemporaryDir dir;
    QString runs;
    TSampleRequest request;
};

// Each part runs in turn; the size is said once, from their packets, and nothing is written.
TEST_F(StandInSample, EachPartInTurnThenTheSize)
{
    TSampleRunner runner;
    QSignalSpy estimated(&runner, &TSampleRunner::Estimated);
    QSignalSpy failed(&runner, &TSampleRunner::Failed);
    runner.Start(request);
    ASSERT_TRUE(estimated.wait(10000));
    EXPECT_NEAR(estimated.at(0).at(0).toLongLong(), ExpectedBytes(60, 200, request.soundKbps), 2);
    EXPECT_TRUE(failed.isEmpty());
    // Kept for the request it served, until the next.
    EXPECT_EQ(runner.Told(), estimated.at(0).at(0).toLongLong());
    EXPECT_EQ(runner.Request(), request);
    EXPECT_EQ(Runs(), kSampleParts);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("plage-web.mp4"))));
    Pump(100);
    EXPECT_EQ(estimated.size(), 1);
    runner.Stop();
    EXPECT_EQ(runner.Told(), 0);
}

// An encoder that fails, one that hangs past the limit, one that grows past the memory bound,
// one that cannot start, and one that prints no picture: each is ended and no size is said.
TEST_F(StandInSample, NoSizeFromAFailedSample)
{
    struct
    {
        const char *name;
        const char *variable;
        const char *value;
        int limitMs;
    } const kCases[] = {
        { "fails", "FAKE_ENCODER_EXIT", "1", TSampleRunner::kLimitMs },
        { "hangs", "FAKE_ENCODER_HANG", "1", 500 },
        { "grows", "FAKE_ENCODER_HOLD_MB", "64", TSampleRunner::kLimitMs },
        { "no_pictures", "FAKE_ENCODER_LINES", "rien\\n", TSampleRunner::kLimitMs },
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        const QByteArray lines = qgetenv("FAKE_ENCODER_LINES");
        qputenv(c.variable, c.value);
        if (QByteArray(c.variable) == "FAKE_ENCODER_HOLD_MB")
            qputenv("FAKE_ENCODER_HANG", "1"); // held until the bound ends it
        TSampleRequest bounded = request;
        bounded.memoryBytes = 16 << 20;
        TSampleRunner runner;
        QSignalSpy estimated(&runner, &TSampleRunner::Estimated);
        QSignalSpy failed(&runner, &TSampleRunner::Failed);
        runner.Start(bounded, c.limitMs);
        const qint64 pid = runner.Pid();
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(failed.wait(15000));
        EXPECT_EQ(failed.size(), 1);
        EXPECT_TRUE(estimated.isEmpty());
        EXPECT_EQ(runner.Told(), 0);
        EXPECT_FALSE(runner.IsRunning());
        EXPECT_FALSE(ProcessAlive(pid_t(pid)));
        qunsetenv(c.variable);
        qunsetenv("FAKE_ENCODER_HANG");
        qputenv("FAKE_ENCODER_LINES", lines);
    }
    TSampleRequest missing = request;
    missing.parts[0][0] = dir.filePath(QStringLiteral("absent"));
    TSampleRunner runner;
    QSignalSpy failed(&runner, &TSampleRunner::Failed);
    runner.Start(missing);
    EXPECT_TRUE(failed.isEmpty()); // said after Start has returned
    EXPECT_TRUE(failed.wait(5000));
}

// A stop, a new request or the runner's end kill the encoder at once, and nothing is said of the
// sample it served.
TEST_F(StandInSample, AStopOrANewRequestEndsTheSampleUnderWay)
{
    qputenv("FAKE_ENCODER_HANG", "1");
    TSampleRunner runner;
    QSignalSpy estimated(&runner, &TSampleRunner::Estimated);
    QSignalSpy failed(&runner, &TSampleRunner::Failed);
    runner.Start(request);
    const qint64 first = runner.Pid();
    ASSERT_GT(first, 0);
    EXPECT_EQ(runner.Told(), 0);
    runner.Stop();
    EXPECT_FALSE(ProcessAlive(pid_t(first)));
    EXPECT_FALSE(runner.IsRunning());
    EXPECT_TRUE(runner.Request().IsEmpty());

    runner.Start(request);
    const qint64 second = runner.Pid();
    ASSERT_GT(second, 0);
    qunsetenv("FAKE_ENCODER_HANG");
    TSampleRequest other = request;
    other.durationSeconds = 120;
    runner.Start(other);
    EXPECT_FALSE(ProcessAlive(pid_t(second)));
    ASSERT_TRUE(estimated.wait(10000));
    EXPECT_EQ(estimated.size(), 1);
    EXPECT_NEAR(estimated.at(0).at(0).toLongLong(), ExpectedBytes(120, 200, request.soundKbps), 2);
    EXPECT_TRUE(failed.isEmpty());
    Pump(200);
    EXPECT_EQ(estimated.size(), 1);

    qputenv("FAKE_ENCODER_HANG", "1");
    qint64 last = 0;
    {
        TSampleRunner going;
        going.Start(request);
        last = going.Pid();
        ASSERT_GT(last, 0);
    }
    EXPECT_FALSE(ProcessAlive(pid_t(last)));
}

} // namespace
