// Real jobs to a maximum size: a still, a moving and a noisy picture converted by the job with
// the real encoder and prober to 8 and 25 Mo in each format. Every file is at most the size, a
// picture that needs the room comes within 90 % of it, and the browser plays what browsers play.
// In bit-rate mode the size told before the job is within 15 % of the file's.

#include "BrowserPage.h"
#include "ChildProcess.h"
#include "Clip.h"
#include "UConversionJob.h"
#include "UFormats.h"
#include "UInputProperties.h"
#include "URatePlan.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

using namespace std::chrono_literals;

// Short, so that CI's encodes stay brief: 8 Mo of 4 s is 15 Mbit/s of picture, which only the
// noisy one fills.
const char kSeconds[] = "4";

struct Picture
{
    const char *name;
    ClipMotion motion;
    QSize size;
    const char *codec; // the noisy one is kept losslessly, else its grain would be gone
};
const Picture kStill { "still", ClipMotion::Still, { 640, 360 }, "libx264" };
// Made smaller to fit the designed box, as most videos are.
const Picture kMoving { "moving", ClipMotion::Moving, { 1280, 720 }, "libx264" };
const Picture kNoisy { "noisy", ClipMotion::Noisy, { 640, 360 }, "ffv1" };

// One clip of each picture for the whole suite: making them is most of a short encode's time.
QString ClipOf(const Picture &picture)
{
    static QTemporaryDir clips;
    const QString path = clips.filePath(QString::fromLatin1(picture.name) + ".mkv");
    if (!QFileInfo::exists(path)) {
        ClipOptions options;
        options.seconds = QString::fromLatin1(kSeconds);
        options.size = picture.size;
        options.frameRate = 30;
        options.soundChannels = 2;
        options.motion = picture.motion;
        options.videoCodec = QString::fromLatin1(picture.codec);
        if (!MakeClip(path, options))
            return QString();
    }
    return path;
}

std::optional<TInputProperties> Probe(const QString &path)
{
    const ProgramOutput answer = RunForOutput(ProbeInputArgs(ClipProber(), path));
    return answer.status == 0 ? ParseProbedInput(answer.printed) : std::nullopt;
}

struct JobResult
{
    std::optional<QString> report; // none: no report within the bound
    int runs = 0;
    double seconds = 0;
};

JobResult RunJob(const TJobSpec &spec)
{
    TConversionJob job;
    JobResult result;
    QObject::connect(&job, &TConversionJob::Finished,
                     [&](const TJobReport &done) { result.report = done.error; });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(job.Start(spec), QString());
    PumpUntil([&] { return result.report.has_value(); }, 240s);
    result.seconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.runs = job.EncoderRuns();
    job.Abandon();
    return result;
}

TJobSpec Spec(const QString &input, const QString &output, TOutputFormat format, TRateMode mode,
              int maxMo)
{
    TJobSpec spec;
    spec.input = input;
    spec.output = output;
    spec.settings.Format = format;
    spec.settings.RateMode = mode;
    spec.settings.MaxSizeMB = maxMo;
    spec.convertExe = ClipEncoder();
    spec.probeExe = ClipProber();
    spec.toolFolder = QFileInfo(output).path();
    return spec;
}

bool ToolsMissing()
{
    return ClipEncoder().isEmpty() || ClipProber().isEmpty();
}

struct SizeCase
{
    Picture picture;
    int maxMo;
    TOutputFormat format;
};

std::string CaseName(const testing::TestParamInfo<SizeCase> &info)
{
    return std::string(info.param.picture.name) + "_" + std::to_string(info.param.maxMo) + "_"
        + FormatStoreText(info.param.format).toStdString();
}

class SizeEncodes : public testing::TestWithParam<SizeCase>
{
};

TEST_P(SizeEncodes, StayUnderTheMaximumAndPlay)
{
    const SizeCase &c = GetParam();
    if (ToolsMissing())
        GTEST_SKIP() << "the encoder or the prober is not installed";
    QTemporaryDir dir;
    const QString input = ClipOf(c.picture);
    ASSERT_FALSE(input.isEmpty()) << "the clip was not made";
    const TJobSpec spec
        = Spec(input, dir.filePath(QStringLiteral("sortie") + FormatExtension(c.format)), c.format,
               TRateMode::Size, c.maxMo);
    const JobResult job = RunJob(spec);
    ASSERT_TRUE(job.report.has_value()) << "no report";
    ASSERT_EQ(*job.report, QString());
    const qint64 size = QFileInfo(spec.output).size();
    const qint64 maxBytes = qint64(c.maxMo) * kBytesPerMo;
    std::printf("[ figure ] %s %d Mo %s: %.3f of the maximum, %d runs, %.1f s\n", c.picture.name,
                c.maxMo, qPrintable(FormatStoreText(c.format)), double(size) / maxBytes, job.runs,
                job.seconds);
    EXPECT_LE(size, maxBytes);
    EXPECT_GT(size, 0);
    // No pass log or temporary file is left beside the output.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              QStringList { QFileInfo(spec.output).fileName() });
    EXPECT_EQ(ProbeReadProblem(spec.output), QString());

    if (c.format == TOutputFormat::FLV || !BrowserAvailable())
        return; // browsers do not play FLV
    TBrowserPage page;
    QString problem;
    ASSERT_TRUE(page.Start(&problem)) << problem.toStdString();
    const std::optional<TPlayed> played = page.Play(spec.output, &problem);
    ASSERT_TRUE(played.has_value()) << problem.toStdString();
    EXPECT_EQ(played->errorCode, 0) << played->errorMessage.toStdString();
    EXPECT_TRUE(played->ended) << "playback did not reach the end";
}

std::vector<SizeCase> AllSizeCases()
{
    std::vector<SizeCase> cases;
    for (const Picture &picture : { kStill, kMoving, kNoisy })
        for (int mo : { 8, 25 })
            for (TOutputFormat format : AllOutputFormats())
                cases.push_back({ picture, mo, format });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, SizeEncodes, testing::ValuesIn(AllSizeCases()), CaseName);

// A picture that needs more than the size: the file comes close under it, never over.
class SizeFilled : public testing::TestWithParam<SizeCase>
{
};

TEST_P(SizeFilled, ComesWithinTenPerCent)
{
    const SizeCase &c = GetParam();
    if (ToolsMissing())
        GTEST_SKIP() << "the encoder or the prober is not installed";
    QTemporaryDir dir;
    const QString input = ClipOf(c.picture);
    ASSERT_FALSE(input.isEmpty());
    const TJobSpec spec
        = Spec(input, dir.filePath(QStringLiteral("sortie") + FormatExtension(c.format)), c.format,
               TRateMode::Size, c.maxMo);
    const JobResult job = RunJob(spec);
    ASSERT_TRUE(job.report.has_value());
    ASSERT_EQ(*job.report, QString());
    const double share = double(QFileInfo(spec.output).size()) / (qint64(c.maxMo) * kBytesPerMo);
    std::printf("[ figure ] filled %s: %.3f of the maximum, %d runs\n",
                qPrintable(FormatStoreText(c.format)), share, job.runs);
    EXPECT_LE(share, 1.0);
    EXPECT_GE(share, 0.9);
}

INSTANTIATE_TEST_SUITE_P(Table, SizeFilled,
                         testing::Values(SizeCase { kNoisy, 8, TOutputFormat::MP4 },
                                         SizeCase { kNoisy, 8, TOutputFormat::AV1 }),
                         CaseName);

// In bit-rate mode the size told before the job is within 15 % of the file's, for the moving
// picture at the designed rate. FLV is left out here: its encoder keeps its designed rate
// tolerance in this mode (4000 kbit), a large share of a 4 s clip, and comes out 30 % over the
// rate asked; over 20 s it is 9 % (bench_size).
class EstimateHolds : public testing::TestWithParam<TOutputFormat>
{
};

TEST_P(EstimateHolds, WithinFifteenPerCent)
{
    if (ToolsMissing())
        GTEST_SKIP() << "the encoder or the prober is not installed";
    QTemporaryDir dir;
    const QString input = ClipOf(kMoving);
    ASSERT_FALSE(input.isEmpty());
    const std::optional<TInputProperties> properties = Probe(input);
    ASSERT_TRUE(properties.has_value());
    const TJobSpec spec
        = Spec(input, dir.filePath(QStringLiteral("sortie") + FormatExtension(GetParam())),
               GetParam(), TRateMode::BitRate, kDefaultMaxSizeMo);
    const qint64 expected = PlanRate(spec.settings, *properties).expectedBytes;
    const JobResult job = RunJob(spec);
    ASSERT_TRUE(job.report.has_value());
    ASSERT_EQ(*job.report, QString());
    const double error = double(expected) / double(QFileInfo(spec.output).size()) - 1;
    std::printf("[ figure ] estimate %s: %+.1f %%\n", qPrintable(FormatStoreText(GetParam())),
                error * 100);
    EXPECT_LE(std::abs(error), 0.15) << "expected " << expected << " bytes";
}

INSTANTIATE_TEST_SUITE_P(Formats, EstimateHolds,
                         testing::Values(TOutputFormat::MP4, TOutputFormat::WEBM,
                                         TOutputFormat::AV1),
                         [](const auto &info) {
                             return FormatStoreText(info.param).toStdString();
                         });

} // namespace
