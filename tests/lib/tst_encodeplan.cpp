/*
 * Checks how an encoder job is planned and what follows each of its steps, without running an
 * encoder. PlanEncode turns a spec and the input's properties into steps with their arguments, or
 * into a refusal; PlanTry makes the plan of a later try at a lower video rate. NextStep takes a
 * plan and the result of one step, filled in by hand here, and answers run, check, retry or end.
 * Many expected values come from PlanRate and BuildEncoderArgs themselves, so those tests hold the
 * parts together and leave the numbers to them.
 */
#include "UEncodePlan.h"
#include "UEncoderArgs.h"
#include "UEncoderLine.h"
#include "UProbe.h"
#include "URatePlan.h"
#include "USizeBudget.h"

#include <gtest/gtest.h>

namespace {

// Only the length varies, since rates and sizes are worked out from it. No stream numbers or track
// lists are set; tests that choose among tracks use Tracks below.
TInputProperties Clip(double seconds)
{
    TInputProperties input;
    input.hasVideo = true;
    input.width = 1280;
    input.height = 720;
    input.frameRate = { 30, 1 };
    input.hasSound = true;
    input.soundChannels = 2;
    input.duration = seconds;
    return input;
}

// An empty probeExe stands for a missing prober. Later tests spell out these paths, such as /v in
// the full disk message and /t/passe-1-a in the name of the burnt subtitles, so they must change
// together.
TEncodeSpec Spec(TOutputFormat format, TRateMode mode, bool prober = true)
{
    TEncodeSpec spec;
    spec.convertExe = QStringLiteral("/t/KWConvert.exe");
    spec.probeExe = prober ? QStringLiteral("/t/KWProbe.exe") : QString();
    spec.input = QStringLiteral("/v/plage.mp4");
    spec.output = QStringLiteral("/v/.sortie.mp4.movarin-1-a.part");
    spec.passLog = QStringLiteral("/t/passe-1-a");
    spec.settings.Format = format;
    spec.settings.RateMode = mode;
    // Set in both modes, but a bit rate plan does not hold the file to it: its maxBytes stays 0.
    spec.settings.MaxSizeMB = 25;
    return spec;
}

// The plans the table runs on.
enum class Shape {
    BitRate, // one step, a prober to check a stopped file
    NoProber, // nothing read of the input: the settings as they are, no check
    TwoPasses, // size mode in MP4: two passes under 25 Mo
    LastTry, // the same at its last try
    OnePass, // size mode in FLV: one pass
};

TEncodePlan PlanOf(Shape shape)
{
    switch (shape) {
    case Shape::BitRate:
        return PlanEncode(Spec(TOutputFormat::MP4, TRateMode::BitRate), Clip(60));
    case Shape::NoProber:
        return PlanEncode(Spec(TOutputFormat::MP4, TRateMode::BitRate, false), std::nullopt);
    case Shape::TwoPasses:
        return PlanEncode(Spec(TOutputFormat::MP4, TRateMode::Size), Clip(60));
    case Shape::LastTry: {
        TEncodePlan plan = PlanEncode(Spec(TOutputFormat::MP4, TRateMode::Size), Clip(60));
        // Each PlanTry raises tryNumber by one, which ends the loop. The plan that comes out has
        // the last pass as its only step, so the LastTry rows of the table use step 0 where the
        // TwoPasses rows use step 1.
        while (plan.tryNumber < kMaxSizeTries)
            plan = PlanTry(plan, plan.videoKbps - 100);
        return plan;
    }
    case Shape::OnePass:
        return PlanEncode(Spec(TOutputFormat::FLV, TRateMode::Size), Clip(60));
    }
    // Every listed shape has returned by now; a new one without its own case would come out as an
    // empty plan.
    return {};
}

// The maximum in bytes for the MaxSizeMB of 25 that Spec sets; the two must change together or the
// rows at the limit no longer sit on it.
constexpr qint64 kMax = 25 * kBytesPerMo;
// The number is an exit status when the kind is Exited and a signal when it is Signaled.
const TRunOutcome kDone { TRunOutcome::Kind::Exited, 0 };
const TRunOutcome kFailed { TRunOutcome::Kind::Exited, 1 };
const TRunOutcome kKilled { TRunOutcome::Kind::Signaled, 9 };

using Kind = TNextStep::Kind;

// One row: what a step left behind, then what NextStep must answer. The last three fields have
// defaults and are read for one kind each, so a row may stop at its kind.
struct NextCase
{
    const char *name;
    Shape shape;
    int step;
    TRunOutcome run;
    bool stopped;
    // -1 means there is no file, as after a first pass, which only measures.
    qint64 fileBytes;
    // Three states: unset while no check has run, then the check's answer. This is what keeps a
    // job from being checked again and again: the same finished file gives Check when unset and
    // End once it is true or false.
    std::optional<bool> fileOpens;
    Kind kind;
    int nextStep = 0; // Run
    bool keepFile = false; // End
    bool sizeError = false; // End: the size could not be held
};

// The maximum itself is allowed: kMax goes on to the check and one byte more does not. A tenth
// over gives a retry, but a thousand times over ends the job with an error, since no usable rate
// is that low, and so does any excess at the last try. A stopped job over the maximum loses its
// file without an error.
const NextCase kNextCases[] = {
    // A finished file is checked against the input's length; without a prober it is kept.
    { "done_is_checked", Shape::BitRate, 0, kDone, false, 1000, {}, Kind::Check },
    { "done_without_prober_is_kept",
      Shape::NoProber,
      0,
      kDone,
      false,
      1000,
      {},
      Kind::End,
      0,
      true },
    { "failed_goes", Shape::BitRate, 0, kFailed, false, 1000, {}, Kind::End, 0, false },
    { "killed_goes", Shape::BitRate, 0, kKilled, false, 1000, {}, Kind::End, 0, false },
    // No file after a clean exit: kept, for the outcome rule to say it is missing.
    { "done_without_file", Shape::BitRate, 0, kDone, false, -1, {}, Kind::End, 0, true },
    { "stopped_and_finished_is_checked", Shape::BitRate, 0, kDone, true, 1000, {}, Kind::Check },
    { "stopped_with_error_status_is_checked",
      Shape::BitRate,
      0,
      kFailed,
      true,
      1000,
      {},
      Kind::Check },
    { "stopped_and_killed_goes", Shape::BitRate, 0, kKilled, true, 1000, {}, Kind::End, 0, false },
    { "stopped_without_file", Shape::BitRate, 0, kDone, true, -1, {}, Kind::End, 0, false },
    { "stopped_without_prober", Shape::NoProber, 0, kDone, true, 1000, {}, Kind::End, 0, false },
    { "check_opens", Shape::BitRate, 0, kDone, true, 1000, true, Kind::End, 0, true },
    { "check_does_not_open", Shape::BitRate, 0, kDone, true, 1000, false, Kind::End, 0, false },
    { "check_opens_over_the_maximum", Shape::TwoPasses, 1, kDone, true, kMax + 1, true, Kind::End,
      0, false },
    { "check_opens_at_the_maximum", Shape::TwoPasses, 1, kDone, true, kMax, true, Kind::End, 0,
      true },
    { "first_pass_then_second", Shape::TwoPasses, 0, kDone, false, -1, {}, Kind::Run, 1 },
    { "first_pass_failed", Shape::TwoPasses, 0, kFailed, false, -1, {}, Kind::End, 0, false },
    { "stopped_in_first_pass", Shape::TwoPasses, 0, kDone, true, -1, {}, Kind::End, 0, false },
    { "second_pass_within", Shape::TwoPasses, 1, kDone, false, kMax - 1, {}, Kind::Check },
    { "second_pass_at_the_maximum", Shape::TwoPasses, 1, kDone, false, kMax, {}, Kind::Check },
    { "second_pass_over", Shape::TwoPasses, 1, kDone, false, kMax + kMax / 10, {}, Kind::Retry },
    { "second_pass_without_file", Shape::TwoPasses, 1, kDone, false, -1, {}, Kind::End, 0, true },
    { "far_over_cannot_be_lowered",
      Shape::TwoPasses,
      1,
      kDone,
      false,
      1000 * kMax,
      {},
      Kind::End,
      0,
      false,
      true },
    { "last_try_over", Shape::LastTry, 0, kDone, false, kMax + 1, {}, Kind::End, 0, false, true },
    { "last_try_within", Shape::LastTry, 0, kDone, false, kMax, {}, Kind::Check },
    { "one_pass_over", Shape::OnePass, 0, kDone, false, kMax + kMax / 10, {}, Kind::Retry },
    { "bit_rate_over_any_size", Shape::BitRate, 0, kDone, false, 1000 * kMax, {}, Kind::Check },
};

class NextStepTable : public ::testing::TestWithParam<NextCase>
{
};

TEST_P(NextStepTable, SaysWhatComesNext)
{
    const NextCase &c = GetParam();
    const TEncodePlan plan = PlanOf(c.shape);
    // A refused plan has no steps, so the answers below would say nothing about the row.
    ASSERT_TRUE(plan.refusal.isEmpty()) << plan.refusal.toStdString();
    TStepResult result;
    result.step = c.step;
    result.run = c.run;
    result.stopped = c.stopped;
    result.fileBytes = c.fileBytes;
    result.fileOpens = c.fileOpens;

    const TNextStep next = NextStep(plan, result);
    // Stops here on a wrong kind, because the fields read below have a meaning only for the kind
    // they belong to. The casts give plain numbers to print.
    ASSERT_EQ(int(next.kind), int(c.kind));
    switch (c.kind) {
    case Kind::Run:
        EXPECT_EQ(next.step, c.nextStep);
        break;
    case Kind::Retry:
        // The new rate depends on how far the file went over, so it is worked out from the same
        // three values. The two bounds after it keep retries useful: a rate that is not lower
        // would only give the same file again, and one of zero could not be encoded.
        EXPECT_EQ(next.videoKbps, LoweredVideoRate(plan.videoKbps, c.fileBytes, plan.maxBytes));
        EXPECT_GT(next.videoKbps, 0);
        EXPECT_LT(next.videoKbps, plan.videoKbps);
        break;
    case Kind::Check:
        break;
    case Kind::End:
        EXPECT_EQ(next.keepFile, c.keepFile);
        // The 25 is the MaxSizeMB of Spec, in the message beside the size the file really had.
        if (c.sizeError)
            EXPECT_EQ(next.error, SizeNotHeldText(25, c.fileBytes));
        else
            EXPECT_TRUE(next.error.isEmpty()) << next.error.toStdString();
        break;
    }
}

// Row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, NextStepTable, ::testing::ValuesIn(kNextCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A size job's steps: the first pass measures and writes no file, the second writes it; the
// progress covers both as one bar.
TEST(EncodePlan, TwoPassesThenTheLastPassAtEachTry)
{
    const TEncodeSpec spec = Spec(TOutputFormat::MP4, TRateMode::Size);
    const TEncodePlan plan = PlanEncode(spec, Clip(60));
    // Worked out apart from the plan, with the same settings and clip, to show that the plan takes
    // its rate and sizes over unchanged.
    const TRatePlan rate = PlanRate(spec.settings, Clip(60));
    EXPECT_EQ(plan.videoKbps, rate.videoKbps);
    EXPECT_EQ(plan.maxBytes, rate.maxBytes);
    EXPECT_EQ(plan.expectedBytes, rate.expectedBytes);
    ASSERT_EQ(plan.steps.size(), 2);

    const TEncoderRun first { .videoKbps = rate.videoKbps,
                              .pass = 1,
                              .passLog = spec.passLog,
                              .toSize = true,
                              .soundKbps = rate.soundKbps,
                              .edit = {} };
    // Only the pass number differs. The second pass relies on what the first measured, so both
    // need the same log and the same rates.
    TEncoderRun second = first;
    second.pass = 2;
    EXPECT_EQ(
        plan.steps[0].args,
        BuildEncoderArgs(spec.convertExe, spec.input, spec.output, spec.settings, Clip(60), first));
    EXPECT_EQ(plan.steps[1].args,
              BuildEncoderArgs(spec.convertExe, spec.input, spec.output, spec.settings, Clip(60),
                               second));
    EXPECT_EQ(plan.steps[0].label, QStringLiteral("passe 1/2"));
    EXPECT_EQ(plan.steps[1].label, QStringLiteral("passe 2/2"));
    EXPECT_FALSE(plan.steps[0].writesFile);
    EXPECT_TRUE(plan.steps[1].writesFile);
    // Parts count from 0 and place a step on the progress bar: part 1 of 2 fills the second half.
    EXPECT_EQ(plan.steps[0].part, 0);
    EXPECT_EQ(plan.steps[1].part, 1);
    EXPECT_EQ(plan.steps[1].parts, 2);
    EXPECT_EQ(plan.checkArgs, ProbeDurationArgs(spec.probeExe, spec.output));

    // A later try uses the first pass's measures again, so it has one step, with the arguments of
    // the second pass and the new rate.
    const TEncodePlan again = PlanTry(plan, 700);
    EXPECT_EQ(again.tryNumber, 2);
    ASSERT_EQ(again.steps.size(), 1);
    TEncoderRun lowered = second;
    lowered.videoKbps = 700;
    EXPECT_EQ(again.steps[0].args,
              BuildEncoderArgs(spec.convertExe, spec.input, spec.output, spec.settings, Clip(60),
                               lowered));
    EXPECT_EQ(again.steps[0].label, QStringLiteral("essai 2 · passe 2/2"));
    // The only step of the plan is still part 1 of 2: a step's index and its place on the bar are
    // not the same thing.
    EXPECT_EQ(again.steps[0].part, 1);
    EXPECT_EQ(again.steps[0].parts, 2);
}

TEST(EncodePlan, OneStepInBitRateModeAndWithoutAProber)
{
    const TEncodeSpec spec = Spec(TOutputFormat::WEBM, TRateMode::BitRate);
    const TEncodePlan plan = PlanEncode(spec, Clip(10));
    ASSERT_EQ(plan.steps.size(), 1);
    // No run is given to BuildEncoderArgs here: in bit rate mode the settings alone decide the
    // arguments.
    EXPECT_EQ(plan.steps[0].args,
              BuildEncoderArgs(spec.convertExe, spec.input, spec.output, spec.settings, Clip(10)));
    EXPECT_TRUE(plan.steps[0].label.isEmpty());
    EXPECT_TRUE(plan.steps[0].writesFile);
    // 0 means no maximum, which is why the table accepts a bit rate file of any size.
    EXPECT_EQ(plan.maxBytes, 0);
    EXPECT_EQ(plan.videoKbps, 800);

    const TEncodeSpec bare = Spec(TOutputFormat::FLV, TRateMode::BitRate, false);
    const TEncodePlan unknown = PlanEncode(bare, std::nullopt);
    ASSERT_EQ(unknown.steps.size(), 1);
    EXPECT_EQ(unknown.steps[0].args,
              BuildEncoderArgs(bare.convertExe, bare.input, bare.output, bare.settings));
    // Without check arguments there is nothing to run for a check, so NextStep ends such a job
    // directly. An expected size of 0 means that it is not known.
    EXPECT_TRUE(unknown.checkArgs.isEmpty());
    EXPECT_EQ(unknown.expectedBytes, 0);
}

TEST(EncodePlan, ASizeTooSmallIsRefusedWithoutSteps)
{
    TEncodeSpec spec = Spec(TOutputFormat::MP4, TRateMode::Size);
    spec.settings.MaxSizeMB = 1;
    // One megabyte over an hour leaves a little more than 2 kbit/s for picture and sound together,
    // so the job is refused before any step. smallestMo then has to be above the size that was
    // refused.
    const TEncodePlan plan = PlanEncode(spec, Clip(3600));
    EXPECT_EQ(plan.refusal, PlanRate(spec.settings, Clip(3600)).refusal);
    EXPECT_FALSE(plan.refusal.isEmpty());
    EXPECT_TRUE(plan.steps.isEmpty());
    EXPECT_GT(plan.smallestMo, 1);
}

} // namespace

namespace {

// An encoder ended for making no progress fails the job, whatever it exited with, unless the
// user had asked it to stop (then the stop's rules hold).
TEST(EncodePlan, AStalledEncoderFailsTheJob)
{
    const TEncodePlan plan = PlanOf(Shape::TwoPasses);
    for (const TRunOutcome &run : { kDone, kFailed, kKilled }) {
        TStepResult result;
        // The last pass, the one that writes the file. Even a clean exit with a file under the
        // maximum does not save a stalled run.
        result.step = 1;
        result.run = run;
        result.fileBytes = 1000;
        result.stalled = true;
        TNextStep next = NextStep(plan, result);
        EXPECT_EQ(int(next.kind), int(Kind::End));
        EXPECT_FALSE(next.keepFile);
        EXPECT_EQ(next.error, StalledText());
        // The same result with the user's stop added: the stop comes first, so the end must not
        // blame the encoder.
        result.stopped = true;
        next = NextStep(plan, result);
        EXPECT_NE(next.error, StalledText());
    }
}

} // namespace

namespace {

// A finished file is kept; the end names a source that gave clearly less than it says it holds
// (the 60 s clip of the plans).
TEST(EncodePlan, AFinishedFileThatLastsClearlyLessNamesTheSource)
{
    struct CheckCase
    {
        const char *name;
        bool opens;
        // Unset when the file opened but no length could be read from it. That alone is no sign of
        // damage, and the file is kept without a remark.
        std::optional<double> seconds;
        const char *damage; // "" for the plain end
    } const cases[] = {
        { "whole", true, 60.0, "" },
        { "a frame short", true, 59.96, "" },
        { "within a tenth", true, 54.5, "" },
        { "half", true, 30.2,
          "Terminé, mais la vidéo source semble abîmée : 0:30 convertie sur "
          "1:00." },
        { "nothing read of its length", true, std::nullopt, "" },
    };
    // For 60 seconds the limit is 54, nine tenths: 54.5 passes, while 30.2 is short and is shown
    // as 0:30. Both plans must agree, whether the file comes from a single step or from the second
    // pass.
    for (const TEncodePlan &plan : { PlanOf(Shape::BitRate), PlanOf(Shape::TwoPasses) }) {
        for (const CheckCase &c : cases) {
            TStepResult result;
            // The last step is the one that writes the file: index 0 in the bit rate plan and 1 in
            // the two pass plan.
            result.step = plan.steps.size() - 1;
            result.run = kDone;
            result.fileBytes = 1000;
            result.fileOpens = c.opens;
            result.fileSeconds = c.seconds;
            const TNextStep next = NextStep(plan, result);
            EXPECT_EQ(int(next.kind), int(Kind::End)) << c.name;
            EXPECT_TRUE(next.keepFile) << c.name;
            EXPECT_TRUE(next.error.isEmpty()) << c.name;
            // Damage is told apart from an error: the job still counts as done and its file stays.
            EXPECT_EQ(next.damage, QString::fromUtf8(c.damage)) << c.name;
        }
    }
    // A finished file that does not open is no video: it goes, and an earlier output stays.
    for (const TEncodePlan &plan : { PlanOf(Shape::BitRate), PlanOf(Shape::TwoPasses) }) {
        TStepResult result;
        result.step = plan.steps.size() - 1;
        result.run = kDone;
        result.fileBytes = 1000;
        result.fileOpens = false;
        const TNextStep next = NextStep(plan, result);
        EXPECT_EQ(int(next.kind), int(Kind::End));
        EXPECT_FALSE(next.keepFile);
        EXPECT_EQ(next.error, UnreadableOutputText());
    }
    // An input of unknown length: nothing to check a file against.
    TInputProperties unknown = Clip(60);
    // A negative length means unknown. The prober is there and the run is clean, yet the job ends
    // at once, where the same result with a known length asks for a check.
    unknown.duration = -1;
    const TEncodePlan plan = PlanEncode(Spec(TOutputFormat::MP4, TRateMode::BitRate), unknown);
    TStepResult result;
    result.run = kDone;
    result.fileBytes = 1000;
    const TNextStep next = NextStep(plan, result);
    EXPECT_EQ(int(next.kind), int(Kind::End));
    EXPECT_TRUE(next.keepFile);
}

// The encoder's memory is bounded per format, within three quarters of the machine's; an
// encoder ended for it fails the job, its file removed, unless the user had stopped it.
TEST(EncodePlan, TheEncodersMemoryIsBounded)
{
    constexpr qint64 kGiB = qint64(1) << 30;
    // A machine memory of 0 means unknown, and the format's own bound then stands alone.
    EXPECT_EQ(EncoderMemoryBound(TOutputFormat::FLV, 0), 2 * kGiB);
    EXPECT_EQ(EncoderMemoryBound(TOutputFormat::MP4, 0), 8 * kGiB);
    EXPECT_EQ(EncoderMemoryBound(TOutputFormat::WEBM, 0), 5 * kGiB);
    EXPECT_EQ(EncoderMemoryBound(TOutputFormat::AV1, 0), 15 * kGiB);
    // Three quarters of 8 GiB is 6, which is below the 15 of AV1 and so replaces it. The 2 of FLV
    // is already lower and stays.
    EXPECT_EQ(EncoderMemoryBound(TOutputFormat::AV1, 8 * kGiB), 6 * kGiB);
    EXPECT_EQ(EncoderMemoryBound(TOutputFormat::FLV, 8 * kGiB), 2 * kGiB);

    TEncodeSpec spec = Spec(TOutputFormat::MP4, TRateMode::BitRate);
    // Three quarters of 4 GiB is 3, below the 8 of MP4; the message further down has to name this
    // bound and not the format's.
    spec.machineMemoryBytes = 4 * kGiB;
    const TEncodePlan plan = PlanEncode(spec, Clip(60));
    EXPECT_EQ(plan.memoryBytes, 3 * kGiB);
    TStepResult result;
    result.run = kKilled;
    result.fileBytes = 1000;
    // A killed encoder alone ends the job without a word, as killed_goes shows in the table. This
    // flag is what gives the end its reason.
    result.overMemory = true;
    TNextStep next = NextStep(plan, result);
    EXPECT_EQ(int(next.kind), int(Kind::End));
    EXPECT_FALSE(next.keepFile);
    EXPECT_EQ(next.error, OverMemoryText(3 * kGiB));
    EXPECT_TRUE(next.error.contains(QStringLiteral("3,0 Go"))) << next.error.toStdString();
    result.stopped = true;
    next = NextStep(plan, result);
    EXPECT_TRUE(next.error.isEmpty());
}

// A write the system refused fails the job whatever the encoder's exit, its file removed; a
// full disk says how much the job needs and where.
TEST(EncodePlan, ARefusedWriteFailsTheJob)
{
    const TEncodePlan plan = PlanOf(Shape::BitRate);
    // The full disk message below quotes this size, so the test means something only when it is
    // known.
    ASSERT_GT(plan.expectedBytes, 0);
    for (const TRunOutcome &run : { kDone, kFailed }) {
        TStepResult result;
        result.run = run;
        result.fileBytes = 1000;
        result.writeError = NoSpaceText();
        // With the disk full, the plain text in writeError gives way to one with the expected size
        // and the output's folder. With the flag off, writeError is passed on as it is.
        result.diskFull = true;
        TNextStep next = NextStep(plan, result);
        EXPECT_EQ(int(next.kind), int(Kind::End));
        EXPECT_FALSE(next.keepFile);
        EXPECT_EQ(next.error,
                  QStringLiteral("Plus de place sur le disque : il faut environ %1 dans "
                                 "/v.")
                      .arg(SizeText(plan.expectedBytes)));
        result.diskFull = false;
        result.writeError = QStringLiteral("Impossible d'écrire la vidéo : le disque est en "
                                           "lecture seule.");
        next = NextStep(plan, result);
        EXPECT_FALSE(next.keepFile);
        EXPECT_EQ(next.error, result.writeError);
    }
    // Without a length, the need is not known.
    EXPECT_EQ(NoSpaceNeedText(PlanOf(Shape::NoProber)), NoSpaceText());
}

TEST(EncodePlan, ClearlyShortIsUnderNineTenthsAndASecond)
{
    // Both conditions must hold: 5 of 10 is under 9 and more than a second short. 1.5 of 2 is only
    // 75 %, but half a second is missing, so it passes. A negative length on either side is
    // unknown and never counts as short.
    EXPECT_TRUE(ClearlyShort(5, 10));
    EXPECT_FALSE(ClearlyShort(9.5, 10));
    EXPECT_FALSE(ClearlyShort(1.5, 2)); // under 90 %, but within a second
    EXPECT_TRUE(ClearlyShort(0, 2));
    EXPECT_FALSE(ClearlyShort(5, -1));
    EXPECT_FALSE(ClearlyShort(-1, 10));
    EXPECT_EQ(DamagedSourceText(5, 10),
              "Terminé, mais la vidéo source semble abîmée : 0:05 convertie sur 0:10.");
}

// The end says which tracks the output left out.
TEST(EncodePlan, TheEndSaysWhatWasLeftOut)
{
    TInputProperties input = Clip(10);
    EXPECT_EQ(LeftOutText(input), QString());
    input.soundTracks = 2;
    input.soundLanguage = QStringLiteral("fre");
    input.subtitleTracks = 1;
    EXPECT_EQ(LeftOutText(input),
              QStringLiteral("2 pistes son, 1 gardée (français) ; sous-titres non gardés."));
    input.soundTracks = 3;
    // A code without a French name here is shown as it is, and an empty one leaves the brackets
    // out.
    input.soundLanguage = QStringLiteral("tlh");
    input.subtitleTracks = 0;
    EXPECT_EQ(LeftOutText(input), QStringLiteral("3 pistes son, 1 gardée (tlh)."));
    input.soundLanguage.clear();
    EXPECT_EQ(LeftOutText(input), QStringLiteral("3 pistes son, 1 gardée."));
    // A single sound track leaves nothing out, so only the subtitles are named.
    input.soundTracks = 1;
    input.subtitleTracks = 2;
    EXPECT_EQ(LeftOutText(input), QStringLiteral("sous-titres non gardés."));
    // The note is a sentence of its own after the end's.
    EXPECT_EQ(PlanEncode(Spec(TOutputFormat::MP4, TRateMode::BitRate), input).note,
              QStringLiteral("Sous-titres non gardés."));
}

} // namespace

namespace {

// A minute with an English default track, a French 5.1 one, French text subtitles and picture
// subtitles.
TInputProperties Tracks(double seconds)
{
    TInputProperties input = Clip(seconds);
    input.videoStream = 0;
    input.soundStream = 1;
    input.soundLanguage = QStringLiteral("eng");
    input.soundTrackList = { { 1, QStringLiteral("eng"), 2, QString(), true },
                             { 2, QStringLiteral("fre"), 6, QString(), false } };
    // The counts are set beside the lists because LeftOutText also speaks for an input that has
    // counts only, as in the test above.
    input.soundTracks = 2;
    // The first true marks the subrip track as text; the dvd_subtitle track is pictures, which can
    // be burnt in but not written as text.
    input.subtitleTrackList
        = { { 3, QStringLiteral("fre"), QString(), QStringLiteral("subrip"), true, false, false },
            { 4, QStringLiteral("fre"), QString(), QStringLiteral("dvd_subtitle"), false, false,
              false } };
    input.subtitleTracks = 2;
    return input;
}

// Times are in seconds of the whole video, and an end of -1 means up to its end.
TVideoChoices Part(double start, double end)
{
    TVideoChoices choices;
    choices.start = start;
    choices.end = end;
    return choices;
}

TEncodeSpec WithChoices(TEncodeSpec spec, const TVideoChoices &choices)
{
    spec.choices = choices;
    // Set whatever the choices are; a job without subtitles beside the video gets no extra step
    // from it.
    spec.subtitleOutput = QStringLiteral("/v/.sortie.vtt.movarin-1-a.part");
    return spec;
}

// The value after an option, or empty.
QString After(const QStringList &args, const QString &option)
{
    // Finds the first occurrence only, so a test that needs an option to appear once has to count
    // it as well.
    const qsizetype at = args.indexOf(option);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

TEST(EncodePlanChoices, ThePartIsSoughtBeforeTheInputAndKeptExactly)
{
    const TEncodePlan plan = PlanEncode(
        WithChoices(Spec(TOutputFormat::MP4, TRateMode::BitRate), Part(10, 25.5)), Tracks(60));
    ASSERT_TRUE(plan.refusal.isEmpty()) << plan.refusal.toStdString();
    ASSERT_EQ(plan.steps.size(), 1);
    const QStringList &args = plan.steps.at(0).args;
    EXPECT_EQ(After(args, QStringLiteral("-ss")), QStringLiteral("10.000"));
    EXPECT_LT(args.indexOf(QStringLiteral("-ss")), args.indexOf(QStringLiteral("-i")));
    // A length and not an end time: 25.5 - 10 = 15.5. A second -t could replace this one, hence
    // the count below.
    EXPECT_EQ(After(args, QStringLiteral("-t")), QStringLiteral("15.500"));
    EXPECT_EQ(args.count(QStringLiteral("-t")), 1);
    // The plan's own properties describe the part, so whatever is worked out from the length, such
    // as rates, sizes and the check, follows the part and not the whole minute.
    EXPECT_EQ(plan.properties->duration, 15.5);
    // The default track, as without choices.
    EXPECT_TRUE(args.join(' ').contains(QStringLiteral("-map 0:0 -map 0:1 ")));

    // From a time to the end: the length bound counts the part only.
    const TEncodePlan rest = PlanEncode(
        WithChoices(Spec(TOutputFormat::MP4, TRateMode::BitRate), Part(50, -1)), Tracks(60));
    EXPECT_EQ(After(rest.steps.at(0).args, QStringLiteral("-ss")), QStringLiteral("50.000"));
    EXPECT_DOUBLE_EQ(rest.properties->duration, 10);
    // 60 - 50 leaves 10 seconds. No end was asked for, so this -t is only a bound with some room,
    // but it must count from the part and not from the 60.
    EXPECT_LT(After(rest.steps.at(0).args, QStringLiteral("-t")).toDouble(), 12);
    // No cut: no seek.
    const TEncodePlan whole
        = PlanEncode(WithChoices(Spec(TOutputFormat::MP4, TRateMode::BitRate), {}), Tracks(60));
    EXPECT_FALSE(whole.steps.at(0).args.contains(QStringLiteral("-ss")));
}

TEST(EncodePlanChoices, TheSoundChosenOrNone)
{
    TVideoChoices french;
    french.soundStream = 2;
    const QStringList args
        = PlanEncode(WithChoices(Spec(TOutputFormat::MP4, TRateMode::BitRate), french), Tracks(60))
              .steps.at(0)
              .args;
    // The space at the end closes the number, so that 0:2 cannot match a longer one.
    EXPECT_TRUE(args.join(' ').contains(QStringLiteral("-map 0:0 -map 0:2 ")))
        << args.join(' ').toStdString();
    EXPECT_FALSE(args.contains(QStringLiteral("0:1")));
    // 5.1 becomes stereo for the web.
    EXPECT_EQ(After(args, QStringLiteral("-ac")), QStringLiteral("2"));

    TVideoChoices silent;
    silent.noSound = true;
    // Size mode has two passes, and the first must leave the sound out as well, hence the loop
    // over all steps.
    for (const TRateMode mode : { TRateMode::BitRate, TRateMode::Size }) {
        const TEncodePlan plan
            = PlanEncode(WithChoices(Spec(TOutputFormat::MP4, mode), silent), Tracks(60));
        for (const TEncodeStep &step : plan.steps) {
            EXPECT_TRUE(step.args.contains(QStringLiteral("-an")));
            EXPECT_FALSE(step.args.contains(QStringLiteral("0:1")));
        }
    }
}

// The subtitles are written whole first, then the job cuts their cues to the video's part.
TEST(EncodePlanChoices, SubtitlesBesideAreWrittenFirstFromTheSamePart)
{
    TVideoChoices beside = Part(10, 25.5);
    beside.subtitles = TSubtitleUse::Beside;
    beside.subtitleStream = 3;
    const TEncodePlan plan
        = PlanEncode(WithChoices(Spec(TOutputFormat::MP4, TRateMode::BitRate), beside), Tracks(60));
    ASSERT_EQ(plan.steps.size(), 2);
    const TEncodeStep &side = plan.steps.at(0);
    EXPECT_TRUE(side.sideStep);
    // The flag is about the video: this step does write a file, but not the one that is checked or
    // held to a size.
    EXPECT_FALSE(side.writesFile);
    EXPECT_EQ(side.label, QStringLiteral("sous-titres"));
    // There is no -ss or -t here, because the track is written whole. cutsCues then names the file
    // whose cues the job has to cut before it goes on.
    EXPECT_EQ(
        side.args,
        QStringList({ "/t/KWConvert.exe", "-nostdin", "-i", "file:/v/plage.mp4", "-map", "0:3",
                      "-c:s", "webvtt", "-f", "webvtt", "file:/v/.sortie.vtt.movarin-1-a.part" }));
    EXPECT_EQ(side.cutsCues, QStringLiteral("/v/.sortie.vtt.movarin-1-a.part"));
    EXPECT_FALSE(side.cuesAreAss);
    EXPECT_FALSE(plan.steps.at(1).sideStep);
    EXPECT_FALSE(plan.steps.at(1).args.contains(QStringLiteral("0:3")));
    EXPECT_FALSE(plan.steps.at(1).args.join(' ').contains(QStringLiteral("subtitles=")));
}

TEST(EncodePlanChoices, TextBurntIsWrittenAsAssBesideThePassLogForEveryTry)
{
    TVideoChoices burnt = Part(10, 25.5);
    burnt.subtitles = TSubtitleUse::Burnt;
    burnt.subtitleStream = 3;
    TEncodePlan plan
        = PlanEncode(WithChoices(Spec(TOutputFormat::MP4, TRateMode::Size), burnt), Tracks(60));
    // One step for the subtitles, then the two passes. The mid(2) below skips the program and
    // -nostdin.
    ASSERT_EQ(plan.steps.size(), 3);
    EXPECT_TRUE(plan.steps.at(0).sideStep);
    EXPECT_EQ(plan.steps.at(0).args.mid(2),
              QStringList({ "-i", "file:/v/plage.mp4", "-map", "0:3", "-c:s", "ass", "-f", "ass",
                            "file:/t/passe-1-a-subtitles.ass" }));
    EXPECT_EQ(plan.steps.at(0).cutsCues, QStringLiteral("/t/passe-1-a-subtitles.ass"));
    EXPECT_TRUE(plan.steps.at(0).cuesAreAss);
    const QString drawn = QStringLiteral("subtitles=filename=/t/passe-1-a-subtitles.ass");
    // Both passes draw the text, so that the first measures the same pictures as the second
    // encodes. The subtitle step shifts the indexes by one but takes no part of the bar: step 2 is
    // part 1.
    for (int i = 1; i < 3; ++i) {
        EXPECT_FALSE(plan.steps.at(i).sideStep);
        EXPECT_TRUE(After(plan.steps.at(i).args, QStringLiteral("-vf")).contains(drawn)) << i;
    }
    // The parts of the bar are the passes'.
    EXPECT_EQ(plan.steps.at(1).parts, 2);
    EXPECT_EQ(plan.steps.at(2).part, 1);
    // A later try runs the last pass only, on the file written at the first.
    const TEncodePlan again = PlanTry(plan, plan.videoKbps - 100);
    // The subtitle file must therefore outlive the first try: the later one draws it again without
    // writing it, and seeks to the same start.
    ASSERT_EQ(again.steps.size(), 1);
    EXPECT_FALSE(again.steps.at(0).sideStep);
    EXPECT_TRUE(After(again.steps.at(0).args, QStringLiteral("-vf")).contains(drawn));
    EXPECT_EQ(After(again.steps.at(0).args, QStringLiteral("-ss")), QStringLiteral("10.000"));
}

TEST(EncodePlanChoices, PictureSubtitlesAreOverlaidInAGraph)
{
    TVideoChoices burnt;
    burnt.subtitles = TSubtitleUse::Burnt;
    burnt.subtitleStream = 4;
    const TEncodePlan plan
        = PlanEncode(WithChoices(Spec(TOutputFormat::MP4, TRateMode::BitRate), burnt), Tracks(60));
    // Pictures need no file of their own: the graph reads them straight from stream 4 of the
    // input, so there is no step before the video's.
    ASSERT_EQ(plan.steps.size(), 1);
    const QStringList &args = plan.steps.at(0).args;
    const QString graph = After(args, QStringLiteral("-filter_complex"));
    // Drawn on the woven pictures, before their times change.
    EXPECT_TRUE(graph.startsWith(
        QStringLiteral("[0:0]idet,bwdif=mode=send_frame:parity=auto:deint=interlaced[picture];"
                       "[picture][0:4]overlay=eof_action=pass,setpts=")))
        << graph.toStdString();
    EXPECT_TRUE(graph.endsWith(QStringLiteral("setsar=1[video]"))) << graph.toStdString();
    EXPECT_TRUE(graph.contains(QStringLiteral(",scale=")));
    // The picture is taken from the graph's named output. Mapping 0:0 as well would add the bare
    // picture as a second video, and the filters of -vf are already inside the graph.
    EXPECT_TRUE(args.join(' ').contains(QStringLiteral("-map [video] -map 0:1 ")))
        << args.join(' ').toStdString();
    EXPECT_FALSE(args.contains(QStringLiteral("-vf")));
    EXPECT_FALSE(args.contains(QStringLiteral("0:0")));
}

TEST(EncodePlanChoices, TheSizeModeBudgetsThePartOnly)
{
    // A minute out of ten minutes gets the rate of a one-minute video.
    const TEncodePlan part = PlanEncode(
        WithChoices(Spec(TOutputFormat::MP4, TRateMode::Size), Part(120, 180)), Tracks(600));
    const TEncodePlan minute = PlanEncode(Spec(TOutputFormat::MP4, TRateMode::Size), Tracks(60));
    ASSERT_TRUE(part.refusal.isEmpty()) << part.refusal.toStdString();
    EXPECT_EQ(part.videoKbps, minute.videoKbps);
    EXPECT_EQ(part.expectedBytes, minute.expectedBytes);
    const TEncodePlan whole = PlanEncode(Spec(TOutputFormat::MP4, TRateMode::Size), Tracks(600));
    EXPECT_GT(part.videoKbps, whole.videoKbps);
}

TEST(EncodePlanChoices, ChoicesTheInputCannotTakeAreRefused)
{
    TVideoChoices beyond = Part(0, 90);
    TVideoChoices lacking;
    // No such stream in Tracks, where the numbers end at 4.
    lacking.soundStream = 7;
    TVideoChoices pictures;
    pictures.subtitles = TSubtitleUse::Beside;
    // The picture track, asked for as a text file beside the video.
    pictures.subtitleStream = 4;
    const struct
    {
        TVideoChoices choices;
        const char *refusal;
    } cases[] = {
        { beyond, "Fin : la vidéo dure 1:00, la fin ne peut venir après." },
        { Part(30, 20), "Fin : la fin doit venir après le début (0:30)." },
        { lacking, "La piste son choisie n'est pas dans cette vidéo." },
        { pictures, "Ces sous-titres sont des images : ils ne peuvent qu'être incrustés." },
    };
    for (const auto &c : cases) {
        const TEncodePlan plan = PlanEncode(
            WithChoices(Spec(TOutputFormat::MP4, TRateMode::BitRate), c.choices), Tracks(60));
        EXPECT_EQ(plan.refusal, QString::fromUtf8(c.refusal));
        // A refusal must leave nothing to run, even when only the subtitles are at fault.
        EXPECT_TRUE(plan.steps.isEmpty()) << c.refusal;
    }
}

// Sound and subtitles are judged apart: choosing a track, or no sound, silences the part about
// sound only, and keeping subtitles silences theirs. With both chosen the text is empty.
TEST(EncodePlanChoices, WhatWasLeftOutSaysNothingTheUserChose)
{
    TVideoChoices sound;
    sound.soundStream = 2;
    TVideoChoices silent;
    silent.noSound = true;
    TVideoChoices subtitles;
    subtitles.subtitles = TSubtitleUse::Beside;
    subtitles.subtitleStream = 3;
    TVideoChoices both = subtitles;
    both.soundStream = 2;
    const struct
    {
        const char *name;
        TVideoChoices choices;
        const char *text;
    } cases[] = {
        { "nothing chosen", {}, "2 pistes son, 1 gardée (anglais) ; sous-titres non gardés." },
        { "a track chosen", sound, "sous-titres non gardés." },
        { "no sound", silent, "sous-titres non gardés." },
        { "subtitles kept", subtitles, "2 pistes son, 1 gardée (anglais)." },
        { "both", both, "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(LeftOutText(Tracks(60), c.choices), QString::fromUtf8(c.text)) << c.name;
    // The plan's note is a sentence of its own after the end's "Terminé. Fichier de … ko.".
    EXPECT_EQ(PlanNote(Tracks(60), TRatePlan(), sound), QStringLiteral("Sous-titres non gardés."));
}

} // namespace
