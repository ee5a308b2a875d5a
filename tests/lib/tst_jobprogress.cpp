#include "UJobProgress.h"

#include "UEncoderLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

const QString kInputArgument = QStringLiteral("file:/v/in.avi");
const int kIntMax = std::numeric_limits<int>::max();
const int kSteps = TJobProgress::kShareSteps;

std::string Show(std::optional<double> v)
{
    return v ? std::to_string(*v) : std::string("none");
}

void ExpectNear(std::optional<double> actual, std::optional<double> expected,
                const std::string &what)
{
    ASSERT_EQ(actual.has_value(), expected.has_value())
        << what << ": got " << Show(actual) << ", expected " << Show(expected);
    if (expected) {
        EXPECT_NEAR(*actual, *expected, 1e-9) << what;
    }
}

// One line taken at a time of the job, and what the tracker says after it.
struct Step
{
    const char *line;
    double elapsed;
    bool changed;
    int maximum, value;
    const char *status;
    std::optional<double> launcher, converted;
};

bool TakeLine(TJobProgress &progress, const char *line, double elapsed)
{
    const QString text = QString::fromUtf8(line);
    return progress.Take(text, ParseEncoderLine(text, kInputArgument), elapsed);
}

void ExpectStep(TJobProgress &progress, const Step &s)
{
    const std::string at = std::string(s.line) + " at " + std::to_string(s.elapsed) + " s";
    EXPECT_EQ(TakeLine(progress, s.line, s.elapsed), s.changed) << at;
    EXPECT_EQ(progress.BarMaximum(), s.maximum) << at;
    EXPECT_EQ(progress.BarValue(), s.value) << at;
    EXPECT_EQ(progress.StatusText().toStdString(), s.status) << at;
    ExpectNear(progress.LauncherValue(), s.launcher, "launcher after " + at);
    ExpectNear(progress.ConvertedSeconds(), s.converted, "converted after " + at);
}

} // namespace

struct SequenceCase
{
    const char *name;
    qint64 inputSizeKB;
    std::vector<Step> steps;
};

class ProgressSequences : public testing::TestWithParam<SequenceCase>
{
};

TEST_P(ProgressSequences, BarStatusAndLauncher)
{
    const SequenceCase &c = GetParam();
    TJobProgress progress;
    progress.Begin(c.inputSizeKB);
    EXPECT_EQ(progress.BarMaximum(), int(std::clamp<qint64>(c.inputSizeKB, 0, kIntMax)));
    EXPECT_EQ(progress.BarValue(), 0);
    EXPECT_TRUE(progress.StatusText().isEmpty());
    EXPECT_FALSE(progress.LauncherValue());
    for (const Step &s : c.steps)
        ExpectStep(progress, s);
}

const char *const kHeader60 = "  Duration: 00:01:00.00, start: 0.000000, bitrate: 12000 kb/s";

INSTANTIATE_TEST_SUITE_P(
    Table, ProgressSequences,
    testing::Values(
        // By time; the time left appears once 2 s have gone, 100 % says nothing is left. A later
        // "Duration:" line does not replace the first.
        SequenceCase {
            "Ffmpeg5ByTime",
            5000,
            {
                { kHeader60, 0.1, false, 5000, 0, "", std::nullopt, std::nullopt },
                { "frame=  900 fps= 30 q=2.0 size=    1024kB time=00:00:30.00 bitrate= "
                  "100.0kbits/s "
                  "speed=30x",
                  1.0, true, kSteps, 500, "1024 / 5000Kb · 50 %", 0.5, 30.0 },
                { "  Duration: 00:02:00.00, start: 0.000000", 1.5, false, kSteps, 500,
                  "1024 / 5000Kb · 50 %", 0.5, 30.0 },
                // raw estimate 4 × 0.4 / 0.6 = 2.67 s
                { "frame= 1080 fps= 30 q=2.0 size=    1300kB time=00:00:36.00 bitrate= "
                  "100.0kbits/s",
                  4.0, true, kSteps, 600, "1300 / 5000Kb · 60 % · reste 0:03", 0.6, 36.0 },
                { "frame= 1800 fps= 30 q=2.0 Lsize=    2100kB time=00:01:00.00 bitrate= 99kbits/s",
                  6.0, true, kSteps, kSteps, "2100 / 5000Kb · 100 % · reste 0:00", 1.0, 60.0 },
            } },
        SequenceCase {
            "Ffmpeg7KiB",
            5000,
            {
                { kHeader60, 0.1, false, 5000, 0, "", std::nullopt, std::nullopt },
                { "frame=  450 fps= 30 q=2.0 size=     512KiB time=00:00:15.00 bitrate= "
                  "100.0kbits/s speed=1.2x elapsed=0:00:12.50",
                  12.5, true, kSteps, 250, "512 / 5000Kb · 25 % · reste 0:38", 0.25, 15.0 },
                // Nothing visible moves: the same line again says so.
                { "frame=  450 fps= 30 q=2.0 size=     512KiB time=00:00:15.00 bitrate= "
                  "100.0kbits/s speed=1.2x elapsed=0:00:12.50",
                  12.5, false, kSteps, 250, "512 / 5000Kb · 25 % · reste 0:38", 0.25, 15.0 },
            } },
        // No length: the bar goes by size, and so does the launcher; no per cent, no time left.
        SequenceCase {
            "DurationUnknown",
            5000,
            {
                { "  Duration: N/A, start: 0.000000, bitrate: N/A", 0.1, false, 5000, 0, "",
                  std::nullopt, std::nullopt },
                { "frame=  300 fps= 30 q=2.0 size=    1000kB time=00:00:10.00 bitrate= 800kbits/s",
                  30.0, true, 5000, 1000, "1000 / 5000Kb", 0.2, 10.0 },
            } },
        // A time below zero (before the first frame) or unknown counts as no time: by size, and
        // the converted time stays the last known one.
        SequenceCase {
            "NegativeAndUnknownTimes",
            5000,
            {
                { kHeader60, 0.1, false, 5000, 0, "", std::nullopt, std::nullopt },
                { "frame=    1 fps=0.0 q=0.0 size=       0kB time=-00:00:00.02 bitrate=N/A", 0.5,
                  true, 5000, 0, "0 / 5000Kb", 0.0, std::nullopt },
                { "frame=  180 fps= 30 q=2.0 size=     250kB time=00:00:06.00 bitrate= 800kbits/s",
                  1.0, true, kSteps, 100, "250 / 5000Kb · 10 %", 0.1, 6.0 },
                // By size again, below where the bar was by time: the bar and the launcher stay.
                { "frame=  190 fps= 30 q=2.0 size=     260kB time=N/A bitrate=N/A", 1.2, true, 5000,
                  500, "260 / 5000Kb", 0.1, 6.0 },
            } },
        // The output outgrows the input: the maximum is 10 KB past the output, by size and in
        // the status text when the bar goes by time. The bar, by time now at half, stays where
        // it was by size.
        SequenceCase { "OutputOutgrowsInput",
                       100,
                       {
                           { "size=     150kB time=00:00:01.00", 0.5, true, 160, 150, "150 / 160Kb",
                             150.0 / 160, 1.0 },
                           { "size=     155kB time=00:00:02.00", 0.6, true, 160, 155, "155 / 160Kb",
                             155.0 / 160, 2.0 },
                           { "  Duration: 00:00:10.00, start: 0.000000", 0.7, false, 160, 155,
                             "155 / 160Kb", 155.0 / 160, 2.0 },
                           { "size=     300KiB time=00:00:05.00", 1.0, true, kSteps, 969,
                             "300 / 310Kb · 50 %", 155.0 / 160, 5.0 },
                       } },
        // A time past the input's length is the whole of it.
        SequenceCase { "ShareCappedAtOne",
                       5000,
                       {
                           { "  Duration: 00:00:10.00, start: 0.000000", 0.1, false, 5000, 0, "",
                             std::nullopt, std::nullopt },
                           { "size=     700kB time=00:00:12.00 bitrate= 800kbits/s", 3.0, true,
                             kSteps, kSteps, "700 / 5000Kb · 100 % · reste 0:00", 1.0, 12.0 },
                       } },
        // The estimator stays silent below 3 % done or before 2 s; then 10 × 0.96 / 0.04 s. The
        // bar and the launcher stay where they have been.
        SequenceCase { "TimeLeftThresholds",
                       5000,
                       {
                           { "  Duration: 00:01:40.00, start: 0.000000", 0.1, false, 5000, 0, "",
                             std::nullopt, std::nullopt },
                           { "size=      10kB time=00:00:50.00", 1.9, true, kSteps, 500,
                             "10 / 5000Kb · 50 %", 0.5, 50.0 },
                           { "size=      10kB time=00:00:02.00", 10.0, true, kSteps, 500,
                             "10 / 5000Kb · 2 %", 0.5, 2.0 },
                           { "size=      10kB time=00:00:04.00", 10.0, true, kSteps, 500,
                             "10 / 5000Kb · 4 % · reste 4:00", 0.5, 4.0 },
                       } },
        // Lines that are not progress change nothing, even with a time in them.
        SequenceCase {
            "OtherLinesChangeNothing",
            5000,
            {
                { kHeader60, 0.1, false, 5000, 0, "", std::nullopt, std::nullopt },
                { "size=N/A time=00:00:30.00 bitrate=N/A speed=1x", 1.0, false, 5000, 0, "",
                  std::nullopt, std::nullopt },
                { "Unknown format", 1.0, false, 5000, 0, "", std::nullopt, std::nullopt },
                { "", 1.0, false, 5000, 0, "", std::nullopt, std::nullopt },
            } },
        // An empty input: the maximum grows from 0; while it is 0 the launcher is not told.
        SequenceCase { "EmptyInput",
                       0,
                       {
                           { "size=       0kB time=N/A", 0.5, true, 0, 0, "0 / 0Kb", std::nullopt,
                             std::nullopt },
                           { "size=      12kB time=N/A", 0.6, true, 22, 12, "12 / 22Kb", 12.0 / 22,
                             std::nullopt },
                       } },
        // Sizes beyond int stop at its largest value, the bar included.
        SequenceCase { "HugeSizes",
                       5'000'000'000,
                       {
                           { "size= 9999999999kB time=N/A", 0.5, true, kIntMax, kIntMax,
                             "9999999999 / 2147483647Kb", 1.0, std::nullopt },
                       } },
        SequenceCase { "NegativeInputSize", -5, {} }),
    [](const testing::TestParamInfo<SequenceCase> &info) { return info.param.name; });

// The next job starts from nothing: no length, no time left, no launcher value.
TEST(JobProgress, BeginForgetsTheLastJob)
{
    TJobProgress progress;
    progress.Begin(5000);
    TakeLine(progress, kHeader60, 0.1);
    TakeLine(progress, "size=    1024kB time=00:00:30.00", 10.0);
    ASSERT_TRUE(progress.TimeLeft());
    ASSERT_TRUE(progress.Share());

    progress.Begin(4000);
    EXPECT_EQ(progress.BarMaximum(), 4000);
    EXPECT_EQ(progress.BarValue(), 0);
    EXPECT_TRUE(progress.StatusText().isEmpty());
    EXPECT_FALSE(progress.LauncherValue());
    EXPECT_FALSE(progress.Duration());
    EXPECT_FALSE(progress.ConvertedSeconds());
    EXPECT_FALSE(progress.Share());
    EXPECT_FALSE(progress.TimeLeft());
    // Without this job's header, a progress line goes by size.
    ExpectStep(
        progress,
        { "size=    2000kB time=00:00:30.00", 10.0, true, 4000, 2000, "2000 / 4000Kb", 0.5, 30.0 });
}

// Two encoder runs of one job: the first covers 0..50 %, the second 50..100 %, and the time
// left goes on from the first run's estimate.
TEST(JobProgress, PartsShareOneBar)
{
    TJobProgress progress;
    progress.BeginPart(0, 2, 5000);
    EXPECT_EQ(progress.BarMaximum(), kSteps);
    EXPECT_EQ(progress.BarValue(), 0);
    ExpectStep(progress, { kHeader60, 0.1, false, kSteps, 0, "", std::nullopt, std::nullopt });
    ExpectStep(progress,
               { "size=    1024kB time=00:00:30.00", 1.0, true, kSteps, 250, "1024 / 5000Kb · 25 %",
                 0.25, 30.0 });
    ExpectStep(progress,
               { "size=    2048kB time=00:01:00.00", 4.0, true, kSteps, 500,
                 "2048 / 5000Kb · 50 % · reste 0:04", 0.5, 60.0 });

    progress.BeginPart(1, 2, 3000);
    EXPECT_EQ(progress.BarMaximum(), kSteps);
    EXPECT_EQ(progress.BarValue(), 500);
    EXPECT_EQ(progress.StatusText(), "2048 / 5000Kb · 50 % · reste 0:04"); // still on screen
    ExpectNear(progress.LauncherValue(), 0.5, "launcher at the second part");
    EXPECT_FALSE(progress.Duration());
    EXPECT_FALSE(progress.ConvertedSeconds());
    EXPECT_FALSE(progress.Share());
    EXPECT_FALSE(progress.TimeLeft());
    // Before this run's header: by size, within the second half.
    ExpectStep(
        progress,
        { "size=     300kB time=00:00:01.00", 5.0, true, kSteps, 550, "300 / 3000Kb", 0.55, 1.0 });
    ExpectStep(progress,
               { "  Duration: 00:00:20.00, start: 0.000000", 5.0, false, kSteps, 550,
                 "300 / 3000Kb", 0.55, 1.0 });
    // The estimate goes on: 4 s counted down by 4 s, a fifth of the way to the raw 2.67 s
    // gives 0.53 s; a fresh estimator would say 2.67 s.
    ExpectStep(progress,
               { "size=    1000kB time=00:00:10.00", 8.0, true, kSteps, 750,
                 "1000 / 3000Kb · 75 % · reste 0:01", 0.75, 10.0 });
    ExpectNear(progress.Share(), 0.75, "share");
    ExpectNear(progress.TimeLeft(), 0.2 * 8.0 * 0.25 / 0.75, "time left");
}

// What a job does to its progress, in the order the job does it: a part begins (a pass or a
// try: BeginPart with the plan's part and parts) or the encoder prints a line.
struct JobEvent
{
    int part = -1; // a part begins when 0 or more; else line is taken
    int parts = 1;
    const char *line = "";
};

JobEvent Part(int part, int parts)
{
    return { part, parts, "" };
}
JobEvent Line(const char *line)
{
    return { -1, 1, line };
}

struct NeverBackCase
{
    const char *name;
    std::vector<JobEvent> events;
    int finalValue; // of kSteps, after the last event
};

class BarNeverBack : public testing::TestWithParam<NeverBackCase>
{
};

// Another try at a lower rate, a second pass, a bar going from size to time: what the bar and
// the launcher show never goes down within one job; the status keeps the run's own figures.
TEST_P(BarNeverBack, WithinOneJob)
{
    const NeverBackCase &c = GetParam();
    TJobProgress progress;
    progress.Begin(5000);
    double shown = 0, launched = 0;
    double elapsed = 0;
    for (size_t i = 0; i < c.events.size(); ++i) {
        const JobEvent &event = c.events[i];
        if (event.part >= 0)
            progress.BeginPart(event.part, event.parts, 5000);
        else
            TakeLine(progress, event.line, elapsed += 1.0);
        ASSERT_GT(progress.BarMaximum(), 0) << i;
        const double fraction = double(progress.BarValue()) / progress.BarMaximum();
        EXPECT_GE(fraction, shown) << "event " << i << ": " << event.line;
        EXPECT_LE(progress.BarValue(), progress.BarMaximum()) << i;
        shown = std::max(shown, fraction);
        if (progress.LauncherValue()) {
            EXPECT_GE(*progress.LauncherValue(), launched) << "event " << i << ": " << event.line;
            launched = *progress.LauncherValue();
        }
    }
    EXPECT_EQ(progress.BarMaximum(), kSteps);
    EXPECT_EQ(progress.BarValue(), c.finalValue);
}

const char *const kHeader20 = "  Duration: 00:00:20.00, start: 0.000000, bitrate: 800 kb/s";

INSTANTIATE_TEST_SUITE_P(
    Table, BarNeverBack,
    testing::Values(
        // One pass, over the maximum: the second try starts from nothing and stays at the full
        // bar; its figures go to the status.
        NeverBackCase { "RetryOfOnePass",
                        { Part(0, 1), Line(kHeader20), Line("size=    4000kB time=00:00:10.00"),
                          Line("size=    8000kB time=00:00:20.00"), Part(0, 1), Line(kHeader20),
                          Line("size=    2000kB time=00:00:10.00"),
                          Line("size=    3900kB time=00:00:20.00") },
                        kSteps },
        // Two passes, over the maximum: the try after is the second pass only, which starts at
        // half the bar.
        NeverBackCase { "RetryOfTwoPasses",
                        { Part(0, 2), Line(kHeader20),
                          Line("size=N/A time=00:00:20.00 bitrate=N/A"), Part(1, 2),
                          Line(kHeader20), Line("size=    8000kB time=00:00:20.00"), Part(1, 2),
                          Line(kHeader20), Line("size=    2000kB time=00:00:05.00") },
                        kSteps },
        // A second pass whose first line goes by size, before its header, further than its time
        // says once the header has come.
        NeverBackCase {
            "SecondPassFromSizeToTime",
            { Part(0, 2), Line(kHeader20), Line("size=N/A time=00:00:20.00 bitrate=N/A"),
              Part(1, 2), Line("size=    4500kB time=00:00:01.00"), Line(kHeader20),
              Line("size=    4600kB time=00:00:02.00"), Line("size=    5000kB time=00:00:20.00") },
            kSteps },
        // Figures that pass the held point move the bar again.
        NeverBackCase { "MovesOnOncePassed",
                        { Part(0, 2), Line(kHeader20),
                          Line("size=N/A time=00:00:10.00 bitrate=N/A"), Part(0, 2),
                          Line(kHeader20), Line("size=N/A time=00:00:05.00 bitrate=N/A"),
                          Line("size=N/A time=00:00:16.00 bitrate=N/A") },
                        400 }),
    [](const testing::TestParamInfo<NeverBackCase> &info) { return info.param.name; });

struct PartCase
{
    int index, count;
    int maximum, value;
};

class PartBounds : public testing::TestWithParam<PartCase>
{
};

// Out-of-range parts are clamped, so the bar never leaves 0..maximum.
TEST_P(PartBounds, Clamped)
{
    const PartCase &c = GetParam();
    TJobProgress progress;
    progress.BeginPart(c.index, c.count, 5000);
    EXPECT_EQ(progress.BarMaximum(), c.maximum);
    EXPECT_EQ(progress.BarValue(), c.value);
    TakeLine(progress, kHeader60, 0.1);
    TakeLine(progress, "size=    1024kB time=00:01:00.00", 1.0);
    EXPECT_EQ(progress.BarValue(), c.maximum == 5000 ? kSteps : c.value + kSteps / c.count);
}

INSTANTIATE_TEST_SUITE_P(Table, PartBounds,
                         testing::Values(PartCase { 0, 1, 5000, 0 }, PartCase { 0, 0, 5000, 0 },
                                         PartCase { -1, -3, 5000, 0 },
                                         PartCase { 1, 4, kSteps, 250 },
                                         PartCase { 3, 4, kSteps, 750 },
                                         PartCase { 7, 4, kSteps, 750 },
                                         PartCase { -2, 4, kSteps, 0 }));

namespace {

const char *const kAt10
    = "frame=  300 fps= 30 q=2.0 size=    1024kB time=00:00:10.00 bitrate= 99kbits/s";

// A part of the input: its header's length is the whole input's, the bar goes by the part's.
TEST(JobProgressPart, TheBarGoesByThePartsLengthNotTheHeaders)
{
    TJobProgress progress;
    progress.BeginPart(0, 1, 5000);
    progress.SetPartLength(20);
    TakeLine(progress, kHeader60, 0.1);
    TakeLine(progress, kAt10, 1);
    ExpectNear(progress.Share(), 0.5, "share of the part");
    EXPECT_EQ(progress.BarMaximum(), kSteps);
    EXPECT_EQ(progress.BarValue(), kSteps / 2);

    // Two passes over the part: each pass sets it again after its start.
    TJobProgress passes;
    for (int pass = 0; pass < 2; ++pass) {
        passes.BeginPart(pass, 2, 5000);
        passes.SetPartLength(20);
        TakeLine(passes, kHeader60, 0.1 + pass);
        TakeLine(passes, kAt10, 0.5 + pass);
        EXPECT_EQ(passes.BarValue(), kSteps / 4 + pass * kSteps / 2) << pass;
    }

    // A new part forgets it: the header's length is taken again.
    TJobProgress next;
    next.BeginPart(0, 1, 5000);
    next.SetPartLength(20);
    next.BeginPart(0, 1, 5000);
    TakeLine(next, kHeader60, 0.1);
    TakeLine(next, kAt10, 1);
    ExpectNear(next.Share(), 10.0 / 60, "share after a new part");

    // Unknown: the header's.
    TJobProgress unknown;
    unknown.BeginPart(0, 1, 5000);
    unknown.SetPartLength(-1);
    TakeLine(unknown, kHeader60, 0.1);
    TakeLine(unknown, kAt10, 1);
    ExpectNear(unknown.Share(), 10.0 / 60, "share with the part unknown");
}

} // namespace
