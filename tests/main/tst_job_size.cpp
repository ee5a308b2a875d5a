// A job to a maximum size, with a stand-in encoder whose file follows the rate it is asked for:
// the passes the format offers, another try at a lower rate while the file is over, a failure
// and no file when no try fits, a size too small refused before the encoder, a stop in any pass.

#include "ChildProcess.h"
#include "ProcessTable.h"
#include "UConversionJob.h"
#include "UFormats.h"
#include "UJobProgress.h"
#include "URatePlan.h"
#include "WindowTest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace std::chrono_literals;

// The stand-in prober's plain input lasts 10 s and has sound: at 1 Mo, MP4 (128 kbit/s of
// sound) leaves 605 kbit/s of video, WebM (96) 637.
constexpr qint64 kMp4Kbps = 605;
constexpr qint64 kWebmKbps = 637;

class JobSize : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ResetFakeEncoder();
        runsFile = dir.filePath(QStringLiteral("runs.txt"));
        qputenv("FAKE_ENCODER_RUNS", QFile::encodeName(runsFile));
        qputenv("FAKE_ENCODER_LINES",
                "  Duration: 00:00:10.00, start: 0.000000, bitrate: 900 kb/s\n"
                "size=N/A time=00:00:05.00 bitrate=N/A speed=2x\r"
                "size=     300kB time=00:00:05.00 bitrate= 80.0kbits/s\r");
        input = dir.filePath(QStringLiteral("vacances.mov"));
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(QByteArray(5000, 'v')) == 5000);
    }
    void TearDown() override
    {
        job.Abandon();
        EXPECT_EQ(CountZombieChildren(), 0);
        ResetFakeEncoder();
    }

    TJobSpec Spec(TOutputFormat format, TRateMode mode = TRateMode::Size, int maxMo = 1)
    {
        TJobSpec spec;
        spec.input = input;
        spec.output = dir.filePath(QStringLiteral("sortie") + FormatExtension(format));
        spec.settings.Format = format;
        spec.settings.RateMode = mode;
        spec.settings.MaxSizeMB = maxMo;
        spec.convertExe = QStringLiteral(FAKE_ENCODER);
        spec.probeExe = QStringLiteral(FAKE_ENCODER);
        spec.toolFolder = dir.filePath(QStringLiteral("outils"));
        QDir().mkpath(spec.toolFolder);
        return spec;
    }

    std::optional<QString> Run(const TJobSpec &spec, const std::function<void()> &afterStart = {})
    {
        std::optional<QString> report;
        const QMetaObject::Connection c = QObject::connect(
            &job, &TConversionJob::Finished, [&](const TJobReport &done) { report = done.error; });
        EXPECT_EQ(job.Start(spec), QString());
        if (afterStart)
            afterStart();
        PumpUntil([&] { return report.has_value(); }, 30s);
        QObject::disconnect(c);
        return report;
    }

    // Each encoder run's arguments, in order.
    QList<QStringList> Runs() const
    {
        QFile file(runsFile);
        QList<QStringList> runs;
        if (!file.open(QIODevice::ReadOnly))
            return runs;
        for (const QString &line :
             QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
            runs << line.split(' ');
        return runs;
    }

    static QString After(const QStringList &args, const QString &option)
    {
        const qsizetype at = args.indexOf(option);
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
    }

    // Nothing of the job is left beside the output or in the tool folder.
    void ExpectNothingLeft(const TJobSpec &spec)
    {
        EXPECT_TRUE(QDir(dir.path()).entryList({ QStringLiteral("*.part*") }).isEmpty());
        EXPECT_TRUE(QDir(spec.toolFolder)
                        .entryList({ QStringLiteral("passe-*") }, QDir::Files | QDir::Hidden)
                        .isEmpty());
        EXPECT_TRUE(WaitUntil([] { return CountZombieChildren() == 0; }, 5s));
    }

    QTemporaryDir dir;
    QString runsFile;
    QString input;
    TConversionJob job;
};

struct SizeCase
{
    const char *name;
    TOutputFormat format;
    double bytesPerKbps; // the stand-in's file for each kbit/s asked
    long leastBytes; // and never smaller than this
    QList<int> passes; // each run's "-pass" (0: none)
    QList<qint64> rates; // each run's "-b:v" in kbit/s
    bool kept; // a file within the size is the output; else the job fails
};

class SizeRuns : public JobSize, public testing::WithParamInterface<SizeCase>
{
};

TEST_P(SizeRuns, FollowThePassesAndTries)
{
    const SizeCase &c = GetParam();
    qputenv("FAKE_ENCODER_BYTES_PER_KBPS", QByteArray::number(c.bytesPerKbps));
    qputenv("FAKE_ENCODER_BYTES", QByteArray::number(qint64(c.leastBytes)));
    const TJobSpec spec = Spec(c.format);
    const auto report = Run(spec);
    ASSERT_TRUE(report.has_value()) << "no report";

    const QList<QStringList> runs = Runs();
    ASSERT_EQ(runs.size(), c.passes.size());
    EXPECT_EQ(job.EncoderRuns(), runs.size());
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const QStringList &args = runs[i];
        SCOPED_TRACE(args.join(' ').toStdString());
        EXPECT_EQ(After(args, QStringLiteral("-b:v")), QString::number(c.rates[i]) + 'k');
        if (c.passes[i] == 0) {
            EXPECT_FALSE(args.contains(QStringLiteral("-pass")));
        } else {
            EXPECT_EQ(After(args, QStringLiteral("-pass")), QString::number(c.passes[i]));
            // Both passes share one log, beside the output (on its disk, not in memory).
            EXPECT_EQ(QFileInfo(After(args, QStringLiteral("-passlogfile"))).path(),
                      QFileInfo(spec.output).path());
            EXPECT_EQ(After(args, QStringLiteral("-passlogfile")),
                      After(runs[0], QStringLiteral("-passlogfile")));
        }
        // A first pass writes no file and no sound.
        EXPECT_EQ(args.last() == QStringLiteral("-"), c.passes[i] == 1);
        EXPECT_EQ(args.contains(QStringLiteral("-an")), c.passes[i] == 1);
    }
    const qint64 size = QFileInfo(spec.output).size();
    if (c.kept) {
        EXPECT_EQ(*report, QString());
        ASSERT_TRUE(QFileInfo::exists(spec.output));
        EXPECT_LE(size, kBytesPerMo);
    } else {
        EXPECT_TRUE(report->startsWith(QStringLiteral("Impossible de tenir sous 1 Mo avec ce "
                                                      "format")))
            << report->toStdString();
        EXPECT_FALSE(QFileInfo::exists(spec.output)) << "a file over the size was kept";
    }
    ExpectNothingLeft(spec);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SizeRuns,
    testing::Values(
        // Within the size at once: MP4's two passes, WebM's one.
        SizeCase {
            "mp4_fits", TOutputFormat::MP4, 1000, 0, { 1, 2 }, { kMp4Kbps, kMp4Kbps }, true },
        SizeCase { "webm_fits", TOutputFormat::WEBM, 1000, 0, { 0 }, { kWebmKbps }, true },
        // 2000 bytes per kbit/s: 1.21 MB, over; the rate falls by the overshoot and the aim
        // (605 x 0.97 / 1.21 = 485) and a second pass alone makes the file again.
        SizeCase { "mp4_over_once",
                   TOutputFormat::MP4,
                   2000,
                   0,
                   { 1, 2, 2 },
                   { kMp4Kbps, kMp4Kbps, 485 },
                   true },
        SizeCase {
            "webm_over_once", TOutputFormat::WEBM, 2000, 0, { 0, 0 }, { kWebmKbps, 485 }, true },
        SizeCase { "flv_far_over", TOutputFormat::FLV, 5000, 0, { 0, 0 }, { 677, 194 }, true },
        // A picture that stays at 1.2 MB whatever the rate: four tries, then a failure.
        SizeCase { "av1_never_fits",
                   TOutputFormat::AV1,
                   0,
                   1200000,
                   { 0, 0, 0, 0 },
                   { kWebmKbps, 514, 415, 335 },
                   false },
        // So far over that the next rate could not be watched: no other try.
        SizeCase { "mp4_hopeless",
                   TOutputFormat::MP4,
                   100000,
                   0,
                   { 1, 2 },
                   { kMp4Kbps, kMp4Kbps },
                   false }),
    [](const auto &info) { return std::string(info.param.name); });

// In bit-rate mode the job is as it was: one run at the settings' rate.
TEST_F(JobSize, BitRateModeRunsOnce)
{
    const TJobSpec spec = Spec(TOutputFormat::MP4, TRateMode::BitRate);
    const auto report = Run(spec);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(*report, QString());
    const QList<QStringList> runs = Runs();
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(After(runs[0], QStringLiteral("-b:v")), QStringLiteral("800k"));
    EXPECT_FALSE(runs[0].contains(QStringLiteral("-pass")));
    EXPECT_EQ(job.Plan().maxBytes, 0);
}

// A size the input cannot fit is refused before the encoder runs, naming the smallest.
TEST_F(JobSize, TooSmallIsRefusedBeforeTheEncoder)
{
    // An hour: the stereo sound at its lowest clear rate (96 kbit/s) and the least watchable
    // picture need 70.2 MB in MP4.
    qputenv("FAKE_PROBE_JSON",
            R"({"streams":[{"codec_type":"video","width":640,"height":360,"avg_frame_rate":"25/1",
                 "r_frame_rate":"25/1"},{"codec_type":"audio","channels":2,"sample_rate":"44100"}],
                "format":{"duration":"3600.0"}})");
    const TJobSpec spec = Spec(TOutputFormat::MP4, TRateMode::Size, 50);
    const auto report = Run(spec);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(*report,
              QStringLiteral("Taille maximale trop petite pour cette vidéo : il faut au moins "
                             "71 Mo."));
    EXPECT_TRUE(Runs().isEmpty()) << "the encoder ran";
    EXPECT_FALSE(QFileInfo::exists(spec.output));
    ExpectNothingLeft(spec);
}

// One bar over both passes: a first pass half-way is a quarter of the job, its status says so.
TEST_F(JobSize, ProgressCoversBothPasses)
{
    qputenv("FAKE_ENCODER_BYTES_PER_KBPS", "1000");
    QStringList statuses;
    QList<int> bars;
    const QMetaObject::Connection c = QObject::connect(&job, &TConversionJob::ProgressChanged, [&] {
        statuses << job.Progress().StatusText();
        bars << job.Progress().BarValue();
    });
    const auto report = Run(Spec(TOutputFormat::MP4));
    QObject::disconnect(c);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(*report, QString());
    EXPECT_TRUE(statuses.contains(QStringLiteral("passe 1/2 · 25 %")))
        << statuses.join(" | ").toStdString();
    EXPECT_TRUE(statuses.contains(QStringLiteral("passe 2/2 · 300 / 310Kb · 75 %")))
        << statuses.join(" | ").toStdString();
    EXPECT_TRUE(bars.contains(TJobProgress::kShareSteps / 4));
    EXPECT_TRUE(bars.contains(TJobProgress::kShareSteps * 3 / 4));
}

// A stop in the first pass is the usual stop: nothing was written, nothing is left.
TEST_F(JobSize, StopInTheFirstPass)
{
    qputenv("FAKE_ENCODER_HANG", "1");
    qputenv("FAKE_ENCODER_ON_INT", "0");
    qputenv("FAKE_ENCODER_BYTES_PER_KBPS", "1000");
    const TJobSpec spec = Spec(TOutputFormat::MP4);
    const auto stopped = Run(spec, [&] {
        EXPECT_TRUE(PumpUntil([&] { return Runs().size() == 1; }, 10s));
        job.Stop();
    });
    ASSERT_TRUE(stopped.has_value());
    EXPECT_EQ(*stopped, QStringLiteral("Arrêt par utilisateur\nAucune vidéo n'a été gardée."));
    EXPECT_EQ(Runs().size(), 1);
    EXPECT_FALSE(QFileInfo::exists(spec.output));
    ExpectNothingLeft(spec);
}

// A stop in the second pass is the usual stop too: the encoder is asked to finish, the file it
// leaves is kept only when the prober opens it (the stand-in's does not), and the passes' log goes.
TEST_F(JobSize, StopInTheSecondPass)
{
    qputenv("FAKE_ENCODER_HANG", "pass2");
    qputenv("FAKE_ENCODER_ON_INT", "0");
    qputenv("FAKE_ENCODER_BYTES_PER_KBPS", "1000");
    const TJobSpec spec = Spec(TOutputFormat::MP4);
    bool stopping = false;
    QObject::connect(&job, &TConversionJob::Stopping, [&] { stopping = true; });
    const auto stopped = Run(spec, [&] {
        EXPECT_TRUE(PumpUntil([&] { return Runs().size() == 2; }, 10s));
        job.Stop();
    });
    ASSERT_TRUE(stopped.has_value());
    EXPECT_TRUE(stopping);
    EXPECT_TRUE(stopped->startsWith(QStringLiteral("Arrêt par utilisateur\n")))
        << stopped->toStdString();
    EXPECT_EQ(Runs().size(), 2);
    EXPECT_EQ(After(Runs()[1], QStringLiteral("-pass")), QStringLiteral("2"));
    EXPECT_FALSE(QFileInfo::exists(spec.output));
    ExpectNothingLeft(spec);
}

} // namespace
