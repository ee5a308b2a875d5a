#include "UProgress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace {

// An optional seconds value that reads well in a failure.
std::string Show(std::optional<double> v)
{
    return v ? std::to_string(*v) : std::string("none");
}

void ExpectSeconds(std::optional<double> actual, std::optional<double> expected, const char *what)
{
    ASSERT_EQ(actual.has_value(), expected.has_value())
        << what << ": got " << Show(actual) << ", expected " << Show(expected);
    if (expected) {
        EXPECT_NEAR(*actual, *expected, 1e-6) << what;
    }
}

} // namespace

struct DurationCase
{
    const char *line;
    std::optional<double> seconds;
};

class DurationLines : public testing::TestWithParam<DurationCase>
{
};

TEST_P(DurationLines, Parsed)
{
    const DurationCase &c = GetParam();
    ExpectSeconds(ParseDurationLine(QString::fromUtf8(c.line)), c.seconds, c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DurationLines,
    testing::Values(
        // FFmpeg 5 and 7 print the same header line.
        DurationCase { "  Duration: 00:03:00.00, start: 0.000000, bitrate: 12000 kb/s", 180.0 },
        DurationCase { "  Duration: 01:02:03.45, start: 0.023220, bitrate: 93 kb/s", 3723.45 },
        DurationCase { "Duration: 00:00:03.00, start: 0.000000, bitrate: 93 kb/s", 3.0 },
        DurationCase { "\tDuration: 00:00:00.04, bitrate: N/A", 0.04 },
        // Beyond a day, and with more than two digits of hours.
        DurationCase { "  Duration: 27:46:40.00, start: 0.000000, bitrate: 1 kb/s", 100000.0 },
        DurationCase { "  Duration: 123:00:00.50, start: 0.000000", 442800.5 },
        DurationCase { "  Duration: N/A, start: 0.000000, bitrate: N/A", std::nullopt },
        DurationCase { "  Duration: N/A, bitrate: N/A", std::nullopt },
        // Only the header's own line: not a metadata value, not a word inside a line.
        DurationCase { "    comment         : Duration: 00:10:00.00", std::nullopt },
        DurationCase { "  XDuration: 00:03:00.00, start: 0.000000", std::nullopt },
        DurationCase { "  duration: 00:03:00.00", std::nullopt },
        DurationCase { "  Duration: 00:61:00.00, start: 0.000000", std::nullopt },
        DurationCase { "  Duration: 00:03, start: 0.000000", std::nullopt },
        DurationCase { "  Duration: -00:00:01.00, start: 0.000000", std::nullopt },
        DurationCase { "", std::nullopt }));

struct TimeCase
{
    const char *line;
    std::optional<double> seconds;
};

class ProgressTimes : public testing::TestWithParam<TimeCase>
{
};

TEST_P(ProgressTimes, Parsed)
{
    const TimeCase &c = GetParam();
    ExpectSeconds(ParseProgressTime(QString::fromUtf8(c.line)), c.seconds, c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ProgressTimes,
    testing::Values(
        // FFmpeg 5.
        TimeCase { "frame=  123 fps= 30 q=2.0 size=    1024kB time=00:01:23.45 bitrate= "
                   "100.0kbits/s speed=1.2x",
                   83.45 },
        TimeCase { "frame=   75 fps=0.0 q=28.0 Lsize=      34kB time=00:00:03.01 bitrate=  "
                   "92.8kbits/s speed=6.85x    ",
                   3.01 },
        TimeCase { "size=      26kB time=00:00:03.03 bitrate=  70.3kbits/s speed=46.7x", 3.03 },
        // FFmpeg 7: KiB and the elapsed field, whose clock is the encoder's own run time.
        TimeCase { "frame=  123 fps= 30 q=2.0 size=    1024KiB time=00:01:23.45 bitrate= "
                   "100.0kbits/s speed=1.2x elapsed=0:00:04.10",
                   83.45 },
        TimeCase { "size=     256KiB time=27:46:40.00 bitrate=N/A speed=N/A elapsed=0:00:01.00",
                   100000.0 },
        TimeCase { "frame=    1 fps=0.0 q=0.0 size=       0kB time=00:00:00.00 bitrate=N/A", 0.0 },
        // Unknown, negative or missing.
        TimeCase { "frame=    0 fps=0.0 q=0.0 size=       0kB time=N/A bitrate=N/A speed=N/A",
                   std::nullopt },
        TimeCase { "frame=    1 fps=0.0 q=0.0 size=       0kB time=-00:00:00.02 bitrate=N/A",
                   std::nullopt },
        TimeCase { "frame=    1 fps=0.0 q=0.0 size=       0kB bitrate=N/A speed=N/A",
                   std::nullopt },
        // A time field outside a progress line, or a field that only ends in "time=".
        TimeCase { "    comment         : time=00:10:00.00", std::nullopt },
        TimeCase { "size= 1kB out_time=00:00:05.00", std::nullopt },
        TimeCase { "size= 1kB time=00:00:05.00x", std::nullopt }, TimeCase { "", std::nullopt }));

struct ShareCase
{
    std::optional<double> time, duration, share;
};

class Shares : public testing::TestWithParam<ShareCase>
{
};

TEST_P(Shares, Clamped)
{
    const ShareCase &c = GetParam();
    ExpectSeconds(ShareDone(c.time, c.duration), c.share, "share");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Shares,
    testing::Values(ShareCase { 144.0, 180.0, 0.8 }, ShareCase { 0.0, 180.0, 0.0 },
                    ShareCase { 180.0, 180.0, 1.0 },
                    ShareCase { 181.5, 180.0, 1.0 }, // beyond the end
                    ShareCase { -1.0, 180.0, 0.0 }, ShareCase { 50000.0, 100000.0, 0.5 },
                    ShareCase { 10.0, 0.0, std::nullopt }, ShareCase { 10.0, -5.0, std::nullopt },
                    ShareCase { std::nullopt, 180.0, std::nullopt },
                    ShareCase { 10.0, std::nullopt, std::nullopt },
                    ShareCase { std::nullopt, std::nullopt, std::nullopt }));

// The parsers and the share together, over the lines of one job.
TEST(ProgressLines, ShareFromAJobsLines)
{
    const std::optional<double> duration
        = ParseDurationLine("  Duration: 00:03:00.00, start: 0.000000, bitrate: 12000 kb/s");
    const std::optional<double> time = ParseProgressTime(
        "frame= 4320 fps= 30 q=2.0 size=   14592kB time=00:02:24.00 bitrate= 100.0kbits/s");
    ExpectSeconds(ShareDone(time, duration), 0.8, "share");
}

struct SilenceCase
{
    double share, elapsed;
};

class EstimatorSilence : public testing::TestWithParam<SilenceCase>
{
};

TEST_P(EstimatorSilence, NoEstimateBeforeItMeansSomething)
{
    const SilenceCase &c = GetParam();
    TTimeLeftEstimator estimator;
    EXPECT_FALSE(estimator.Update(c.share, c.elapsed).has_value())
        << c.share << " after " << c.elapsed << " s";
    EXPECT_FALSE(estimator.Current().has_value());
}

INSTANTIATE_TEST_SUITE_P(Table, EstimatorSilence,
                         testing::Values(SilenceCase { 0.0, 0.0 }, SilenceCase { 0.0, 30.0 },
                                         SilenceCase { 0.02, 30.0 }, // too little done
                                         SilenceCase { 0.5, 1.0 }, // too soon
                                         SilenceCase { 0.2, 1.99 },
                                         SilenceCase { std::nan(""), 10.0 }));

TEST(Estimator, FirstMeaningfulEstimateIsTheRawOne)
{
    TTimeLeftEstimator estimator;
    EXPECT_FALSE(estimator.Update(0.01, 1.0));
    EXPECT_FALSE(estimator.Update(0.02, 2.0));
    const std::optional<double> left = estimator.Update(0.04, 4.0);
    ASSERT_TRUE(left);
    EXPECT_NEAR(*left, 4.0 * 0.96 / 0.04, 1e-9);
    EXPECT_EQ(estimator.Current(), left);
}

TEST(Estimator, DoneMeansNothingLeftAndResetForgets)
{
    TTimeLeftEstimator estimator;
    ASSERT_TRUE(estimator.Update(0.5, 10.0));
    EXPECT_EQ(estimator.Update(1.0, 11.0), 0.0);
    estimator.Reset();
    EXPECT_FALSE(estimator.Current());
    EXPECT_FALSE(estimator.Update(0.5, 1.0));
}

// A job that runs at a steady pace (100 s in all) but whose shares jump about, as an encoder's
// time does when it meets easy and hard scenes.
TEST(Estimator, JitterySeriesGivesASteadyCountDown)
{
    const double total = 100.0;
    TTimeLeftEstimator estimator;
    std::vector<double> raw, smooth;
    for (int step = 1; step <= 190; ++step) {
        const double elapsed = step * 0.5;
        const double jitter = (step % 2 ? 1 : -1) * 0.06 * (step % 5) / 4.0;
        const double share = std::clamp(elapsed / total * (1.0 + jitter), 0.0, 0.999);
        const std::optional<double> left = estimator.Update(share, elapsed);
        if (!left)
            continue;
        if (!smooth.empty()) {
            // Never up by more than the rule allows.
            const double previous = smooth.back();
            EXPECT_LE(*left,
                      previous
                          + std::max(TTimeLeftEstimator::kMinRiseSeconds,
                                     TTimeLeftEstimator::kMaxRise * previous)
                          + 1e-9)
                << "at " << elapsed << " s";
        }
        EXPECT_GE(*left, 0.0);
        smooth.push_back(*left);
        raw.push_back(elapsed * (1.0 - share) / share);
    }
    ASSERT_GT(smooth.size(), 100u);
    // The smoothed series moves far less than the raw one, step to step.
    double rawMoves = 0, smoothMoves = 0;
    for (size_t i = 1; i < smooth.size(); ++i) {
        rawMoves += std::abs(raw[i] - raw[i - 1]);
        smoothMoves += std::abs(smooth[i] - smooth[i - 1]);
    }
    EXPECT_LT(smoothMoves, rawMoves / 3) << "raw " << rawMoves << " smoothed " << smoothMoves;
    // And it still tells the truth: near the end it is close to the real time left.
    EXPECT_NEAR(smooth.back(), total - 95.0, 3.0);
}

TEST(Estimator, ASteadyJobIsEstimatedExactly)
{
    TTimeLeftEstimator estimator;
    std::optional<double> left;
    for (int second = 1; second <= 60; ++second)
        left = estimator.Update(second / 120.0, second);
    ASSERT_TRUE(left);
    EXPECT_NEAR(*left, 60.0, 0.5);
}

TEST(Estimator, ASlowPassageLengthensTheEstimateGently)
{
    TTimeLeftEstimator estimator;
    ASSERT_TRUE(estimator.Update(0.5, 10.0)); // 10 s left
    // The share stalls: the raw estimate doubles and more at each step.
    double previous = *estimator.Current();
    for (double elapsed = 11.0; elapsed <= 20.0; elapsed += 1.0) {
        const std::optional<double> left = estimator.Update(0.5, elapsed);
        ASSERT_TRUE(left);
        EXPECT_LE(*left, previous + std::max(1.0, 0.05 * previous) + 1e-9) << elapsed;
        previous = *left;
    }
    EXPECT_GT(previous, 10.0); // it did lengthen
}

struct ClockCase
{
    double seconds;
    const char *text;
};

class TimeLeftTexts : public testing::TestWithParam<ClockCase>
{
};

TEST_P(TimeLeftTexts, Formatted)
{
    EXPECT_EQ(FormatTimeLeft(GetParam().seconds).toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TimeLeftTexts,
    testing::Values(ClockCase { 0.0, "0:00" }, ClockCase { 4.0, "0:04" }, ClockCase { 4.4, "0:04" },
                    ClockCase { 4.6, "0:05" }, ClockCase { 59.5, "1:00" },
                    ClockCase { 754.0, "12:34" }, ClockCase { 3599.0, "59:59" },
                    ClockCase { 3600.0, "1:00:00" }, ClockCase { 3723.0, "1:02:03" },
                    ClockCase { 100000.0, "27:46:40" }, ClockCase { -3.0, "0:00" },
                    ClockCase { std::nan(""), "0:00" }));

struct StatusCase
{
    const char *size;
    qint64 maximum;
    std::optional<double> share, left;
    const char *text;
};

class StatusTexts : public testing::TestWithParam<StatusCase>
{
};

TEST_P(StatusTexts, Built)
{
    const StatusCase &c = GetParam();
    EXPECT_EQ(
        ProgressStatusText(QString::fromUtf8(c.size), c.maximum, c.share, c.left).toStdString(),
        c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StatusTexts,
    testing::Values(
        StatusCase { "14592", 274509, 0.8, 4.0, "14592 / 274509Kb · 80 % · reste 0:04" },
        StatusCase { "14592", 274509, std::nullopt, std::nullopt, "14592 / 274509Kb" },
        StatusCase { "14592", 274509, 0.05, std::nullopt, "14592 / 274509Kb · 5 %" },
        StatusCase { "0", 1, 0.0, std::nullopt, "0 / 1Kb · 0 %" },
        StatusCase { "10", 20, 0.999, 0.2, "10 / 20Kb · 99 % · reste 0:00" }, // not 100 yet
        StatusCase { "10", 20, 0.29, 4000.0, "10 / 20Kb · 29 % · reste 1:06:40" },
        StatusCase { "10", 20, 1.0, 0.0, "10 / 20Kb · 100 % · reste 0:00" },
        // The size text is taken as it is: markers in it are not filled in.
        StatusCase { "%1%2", 20, 0.5, 9.0, "%1%2 / 20Kb · 50 % · reste 0:09" }));
