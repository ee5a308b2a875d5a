#include "UEncodePlan.h"
#include "UEncoderArgs.h"
#include "UEncoderLine.h"
#include "UProbe.h"
#include "URatePlan.h"
#include "USizeBudget.h"

#include <gtest/gtest.h>

namespace {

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
        while (plan.tryNumber < kMaxSizeTries)
            plan = PlanTry(plan, plan.videoKbps - 100);
        return plan;
    }
    case Shape::OnePass:
        return PlanEncode(Spec(TOutputFormat::FLV, TRateMode::Size), Clip(60));
    }
    return {};
}

constexpr qint64 kMax = 25 * kBytesPerMo;
const TRunOutcome kDone { TRunOutcome::Kind::Exited, 0 };
const TRunOutcome kFailed { TRunOutcome::Kind::Exited, 1 };
const TRunOutcome kKilled { TRunOutcome::Kind::Signaled, 9 };

using Kind = TNextStep::Kind;

struct NextCase
{
    const char *name;
    Shape shape;
    int step;
    TRunOutcome run;
    bool stopped;
    qint64 fileBytes;
    std::optional<bool> fileOpens;
    Kind kind;
    int nextStep = 0; // Run
    bool keepFile = false; // End
    bool sizeError = false; // End: the size could not be held
};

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
    ASSERT_TRUE(plan.refusal.isEmpty()) << plan.refusal.toStdString();
    TStepResult result;
    result.step = c.step;
    result.run = c.run;
    result.stopped = c.stopped;
    result.fileBytes = c.fileBytes;
    result.fileOpens = c.fileOpens;

    const TNextStep next = NextStep(plan, result);
    ASSERT_EQ(int(next.kind), int(c.kind));
    switch (c.kind) {
    case Kind::Run:
        EXPECT_EQ(next.step, c.nextStep);
        break;
    case Kind::Retry:
        EXPECT_EQ(next.videoKbps, LoweredVideoRate(plan.videoKbps, c.fileBytes, plan.maxBytes));
        EXPECT_GT(next.videoKbps, 0);
        EXPECT_LT(next.videoKbps, plan.videoKbps);
        break;
    case Kind::Check:
        break;
    case Kind::End:
        EXPECT_EQ(next.keepFile, c.keepFile);
        if (c.sizeError)
            EXPECT_EQ(next.error, SizeNotHeldText(25, c.fileBytes));
        else
            EXPECT_TRUE(next.error.isEmpty()) << next.error.toStdString();
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, NextStepTable, ::testing::ValuesIn(kNextCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A size job's steps: the first pass measures and writes no file, the second writes it; the
// progress covers both as one bar.
TEST(EncodePlan, TwoPassesThenTheLastPassAtEachTry)
{
    const TEncodeSpec spec = Spec(TOutputFormat::MP4, TRateMode::Size);
    const TEncodePlan plan = PlanEncode(spec, Clip(60));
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
    EXPECT_EQ(plan.steps[0].part, 0);
    EXPECT_EQ(plan.steps[1].part, 1);
    EXPECT_EQ(plan.steps[1].parts, 2);
    EXPECT_EQ(plan.checkArgs, ProbeDurationArgs(spec.probeExe, spec.output));

    const TEncodePlan again = PlanTry(plan, 700);
    EXPECT_EQ(again.tryNumber, 2);
    ASSERT_EQ(again.steps.size(), 1);
    TEncoderRun lowered = second;
    lowered.videoKbps = 700;
    EXPECT_EQ(again.steps[0].args,
              BuildEncoderArgs(spec.convertExe, spec.input, spec.output, spec.settings, Clip(60),
                               lowered));
    EXPECT_EQ(again.steps[0].label, QStringLiteral("essai 2 · passe 2/2"));
    EXPECT_EQ(again.steps[0].part, 1);
    EXPECT_EQ(again.steps[0].parts, 2);
}

TEST(EncodePlan, OneStepInBitRateModeAndWithoutAProber)
{
    const TEncodeSpec spec = Spec(TOutputFormat::WEBM, TRateMode::BitRate);
    const TEncodePlan plan = PlanEncode(spec, Clip(10));
    ASSERT_EQ(plan.steps.size(), 1);
    EXPECT_EQ(plan.steps[0].args,
              BuildEncoderArgs(spec.convertExe, spec.input, spec.output, spec.settings, Clip(10)));
    EXPECT_TRUE(plan.steps[0].label.isEmpty());
    EXPECT_TRUE(plan.steps[0].writesFile);
    EXPECT_EQ(plan.maxBytes, 0);
    EXPECT_EQ(plan.videoKbps, 800);

    const TEncodeSpec bare = Spec(TOutputFormat::FLV, TRateMode::BitRate, false);
    const TEncodePlan unknown = PlanEncode(bare, std::nullopt);
    ASSERT_EQ(unknown.steps.size(), 1);
    EXPECT_EQ(unknown.steps[0].args,
              BuildEncoderArgs(bare.convertExe, bare.input, bare.output, bare.settings));
    EXPECT_TRUE(unknown.checkArgs.isEmpty());
    EXPECT_EQ(unknown.expectedBytes, 0);
}

TEST(EncodePlan, ASizeTooSmallIsRefusedWithoutSteps)
{
    TEncodeSpec spec = Spec(TOutputFormat::MP4, TRateMode::Size);
    spec.settings.MaxSizeMB = 1;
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
        result.step = 1;
        result.run = run;
        result.fileBytes = 1000;
        result.stalled = true;
        TNextStep next = NextStep(plan, result);
        EXPECT_EQ(int(next.kind), int(Kind::End));
        EXPECT_FALSE(next.keepFile);
        EXPECT_EQ(next.error, StalledText());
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
    for (const TEncodePlan &plan : { PlanOf(Shape::BitRate), PlanOf(Shape::TwoPasses) }) {
        for (const CheckCase &c : cases) {
            TStepResult result;
            result.step = plan.steps.size() - 1;
            result.run = kDone;
            result.fileBytes = 1000;
            result.fileOpens = c.opens;
            result.fileSeconds = c.seconds;
            const TNextStep next = NextStep(plan, result);
            EXPECT_EQ(int(next.kind), int(Kind::End)) << c.name;
            EXPECT_TRUE(next.keepFile) << c.name;
            EXPECT_TRUE(next.error.isEmpty()) << c.name;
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
    EXPECT_EQ(EncoderMemoryBound(TOutputFormat::FLV, 0), 2 * kGiB);
    EXPECT_EQ(EncoderMemoryBound(TOutputFormat::MP4, 0), 8 * kGiB);
    EXPECT_EQ(EncoderMemoryBound(TOutputFormat::WEBM, 0), 5 * kGiB);
    EXPECT_EQ(EncoderMemoryBound(TOutputFormat::AV1, 0), 15 * kGiB);
    EXPECT_EQ(EncoderMemoryBound(TOutputFormat::AV1, 8 * kGiB), 6 * kGiB);
    EXPECT_EQ(EncoderMemoryBound(TOutputFormat::FLV, 8 * kGiB), 2 * kGiB);

    TEncodeSpec spec = Spec(TOutputFormat::MP4, TRateMode::BitRate);
    spec.machineMemoryBytes = 4 * kGiB;
    const TEncodePlan plan = PlanEncode(spec, Clip(60));
    EXPECT_EQ(plan.memoryBytes, 3 * kGiB);
    TStepResult result;
    result.run = kKilled;
    result.fileBytes = 1000;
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
    ASSERT_GT(plan.expectedBytes, 0);
    for (const TRunOutcome &run : { kDone, kFailed }) {
        TStepResult result;
        result.run = run;
        result.fileBytes = 1000;
        result.writeError = NoSpaceText();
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
    input.soundLanguage = QStringLiteral("tlh");
    input.subtitleTracks = 0;
    EXPECT_EQ(LeftOutText(input), QStringLiteral("3 pistes son, 1 gardée (tlh)."));
    input.soundLanguage.clear();
    EXPECT_EQ(LeftOutText(input), QStringLiteral("3 pistes son, 1 gardée."));
    input.soundTracks = 1;
    input.subtitleTracks = 2;
    EXPECT_EQ(LeftOutText(input), QStringLiteral("sous-titres non gardés."));
    EXPECT_EQ(PlanEncode(Spec(TOutputFormat::MP4, TRateMode::BitRate), input).note,
              QStringLiteral("sous-titres non gardés."));
}

} // namespace
