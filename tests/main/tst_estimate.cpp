// The size told before a job and after it: once an input is chosen the window reads it (the real
// prober) and shows the size the settings will give (in the constant-quality mode, from a sample
// encode); after a job the status names the file's real size.
#include "BoxWatcher.h"
#include "ChildProcess.h"
#include "Clip.h"
#include "MainUi.h"
#include "ProcessTable.h"
#include "StandIns.h"
#include "UJobChecks.h"
#include "UMain.h"
#include "URatePlan.h"
#include "USampleEstimate.h"
#include "WindowTest.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

#include <sys/mount.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

class Estimate : public testing::Test
{
protected:
    void SetUp() override
    {
        if (ClipEncoder().isEmpty() || ClipProber().isEmpty())
            GTEST_SKIP() << "the encoder or the prober is not installed";
        ResetFakeEncoder();
        ASSERT_TRUE(dir.isValid());
        clip = dir.filePath(QStringLiteral("plage.mp4"));
        ClipOptions options;
        options.seconds = QStringLiteral("3");
        ASSERT_TRUE(MakeClip(clip, options));
        const ProgramOutput probed = RunForOutput(ProbeInputArgs(ClipProber(), clip));
        ASSERT_EQ(probed.status, 0);
        properties = ParseProbedInput(probed.printed);
        ASSERT_TRUE(properties.has_value());
        form = std::make_unique<TfrmMain>();
        form->Links.ConversionSettings = [this] { return settings; };
    }
    void TearDown() override
    {
        form.reset();
        EXPECT_EQ(CountZombieChildren(), 0);
    }

    QString EstimateShown() const { return MainUi(*form).lbEstimate->text(); }
    // Waits, bounded, for the estimate to read text.
    bool EstimateBecomes(const QString &text)
    {
        return PumpUntil([&] { return EstimateShown() == text; }, 15s);
    }

    QTemporaryDir dir;
    QString clip;
    std::optional<TInputProperties> properties;
    TConversionSettings settings;
    std::unique_ptr<TfrmMain> form;
};

TEST_F(Estimate, FollowsTheInputAndTheSettings)
{
    settings.Format = TOutputFormat::MP4;
    EXPECT_EQ(EstimateShown(), QString());
    form->ChooseInput(clip);
    const QString bitRate = EstimateText(PlanRate(settings, *properties));
    ASSERT_TRUE(bitRate.startsWith(QStringLiteral("≈ "))) << bitRate.toStdString();
    EXPECT_TRUE(EstimateBecomes(bitRate)) << EstimateShown().toStdString();

    // The options closed with a maximum size: the estimate says it at once.
    settings.RateMode = TRateMode::Size;
    settings.MaxSizeMB = 1;
    MainUi(*form).btnOptions->click();
    EXPECT_EQ(EstimateShown(), EstimateText(PlanRate(settings, *properties)));
    EXPECT_TRUE(EstimateShown().endsWith(QStringLiteral("(au plus 1 Mo)")))
        << EstimateShown().toStdString();

    // A path that names no file tells nothing.
    MainUi(*form).edtInput->setText(dir.filePath(QStringLiteral("absente.mp4")));
    EXPECT_TRUE(EstimateBecomes(QString()));
    // Not a video: the prober cannot read it, nothing is told either.
    const QString text = dir.filePath(QStringLiteral("notes.mp4"));
    QFile notes(text);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly) && notes.write("pas une vidéo\n") > 0);
    notes.close();
    form->ChooseInput(clip);
    EXPECT_TRUE(EstimateBecomes(EstimateText(PlanRate(settings, *properties))));
    MainUi(*form).edtInput->setText(text);
    EXPECT_TRUE(EstimateBecomes(QString()));
    EXPECT_TRUE(WaitUntil([] { return CountZombieChildren() == 0; }, 5s));
}

TEST_F(Estimate, StatusNamesTheRealSizeAfterTheJob)
{
    settings.Format = TOutputFormat::MP4;
    settings.RateMode = TRateMode::Size;
    settings.MaxSizeMB = 1;
    form->ChooseInput(clip);
    const QString output = dir.filePath(QStringLiteral("plage-web.mp4"));
    MainUi(*form).edtOutput->setText(output);
    ASSERT_TRUE(ClickConvertAndWait(*form));
    ASSERT_TRUE(QFileInfo::exists(output));
    const qint64 size = QFileInfo(output).size();
    EXPECT_LE(size, kBytesPerMo);
    EXPECT_EQ(MainUi(*form).lbStatus->text(), DoneStatusText(size));
}

// A folder with less room than the job is expected to write is said before the job (a real
// small disk, which only root may mount): "Non" starts nothing, "Oui" goes on and the job then
// says the disk is full, the folder left as it was.
TEST_F(Estimate, TooLittleRoomIsAskedAboutBeforeTheJob)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root mounts a small disk";
    QTemporaryDir small;
    ASSERT_TRUE(small.isValid());
    const QByteArray where = QFile::encodeName(small.path());
    // One page: the clip's file never fits, however far under its expected size it comes out.
    ASSERT_EQ(::mount("tmpfs", where.constData(), "tmpfs", 0, "size=4k"), 0);
    const auto unmount = qScopeGuard([&] { ::umount2(where.constData(), MNT_DETACH); });
    settings.Format = TOutputFormat::MP4;
    form->ChooseInput(clip);
    ASSERT_TRUE(EstimateBecomes(EstimateText(PlanRate(settings, *properties))));
    const QString output = small.filePath(QStringLiteral("plage.mp4"));
    MainUi(*form).edtOutput->setText(output);
    const QString question
        = LowSpaceQuestion(PlanRate(settings, *properties).expectedBytes,
                           QStorageInfo(small.path()).bytesAvailable(), small.path());
    ASSERT_FALSE(question.isEmpty());

    BoxWatcher boxes;
    boxes.SetAnswer(QMessageBox::No);
    UserClick(MainUi(*form).btnConvert);
    EXPECT_EQ(boxes.Take(), QStringList { question });
    EXPECT_FALSE(form->Queue.IsActive());
    EXPECT_EQ(MainUi(*form).lbStatus->text(),
              QStringLiteral("Rien à convertir : pas assez de place sur le disque."));

    boxes.SetAnswer(QMessageBox::Yes);
    ASSERT_TRUE(ClickConvertAndWait(*form));
    const QStringList texts = boxes.Take();
    ASSERT_EQ(texts.size(), 2) << texts.join("; ").toStdString();
    EXPECT_EQ(texts[0], question);
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Plus de place sur le disque")))
        << texts[1].toStdString();
    EXPECT_TRUE(QDir(small.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The constant-quality mode, where the rate plan expects no size: the question before the job
// counts the sample's prediction, told for this input and these settings; other settings than
// those sampled ask nothing, and the job then says the disk is full.
TEST_F(Estimate, TooLittleRoomForTheSampledSizeIsAskedAboutBeforeTheJob)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root mounts a small disk";
    QTemporaryDir small;
    ASSERT_TRUE(small.isValid());
    const QByteArray where = QFile::encodeName(small.path());
    ASSERT_EQ(::mount("tmpfs", where.constData(), "tmpfs", 0, "size=4k"), 0);
    const auto unmount = qScopeGuard([&] { ::umount2(where.constData(), MNT_DETACH); });
    settings.Format = TOutputFormat::MP4;
    settings.RateMode = TRateMode::Quality;
    ASSERT_EQ(PlanRate(settings, *properties).expectedBytes, 0);
    QSignalSpy estimated(&form->Sampler, &TSampleRunner::Estimated);
    form->ChooseInput(clip);
    ASSERT_TRUE(PumpUntil([&] { return !estimated.isEmpty(); }, 30s))
        << EstimateShown().toStdString();
    const qint64 predicted = estimated.at(0).at(0).toLongLong();
    const QString output = small.filePath(QStringLiteral("plage.mp4"));
    MainUi(*form).edtOutput->setText(output);
    const QString question
        = LowSpaceQuestion(predicted, QStorageInfo(small.path()).bytesAvailable(), small.path());
    ASSERT_FALSE(question.isEmpty());

    BoxWatcher boxes;
    boxes.SetAnswer(QMessageBox::No);
    UserClick(MainUi(*form).btnConvert);
    EXPECT_EQ(boxes.Take(), QStringList { question });
    EXPECT_FALSE(form->Queue.IsActive());
    EXPECT_EQ(MainUi(*form).lbStatus->text(),
              QStringLiteral("Rien à convertir : pas assez de place sur le disque."));

    boxes.SetAnswer(QMessageBox::Yes);
    ASSERT_TRUE(ClickConvertAndWait(*form));
    QStringList texts = boxes.Take();
    ASSERT_EQ(texts.size(), 2) << texts.join("; ").toStdString();
    EXPECT_EQ(texts[0], question);
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Plus de place sur le disque")))
        << texts[1].toStdString();
    EXPECT_TRUE(QDir(small.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(estimated.size(), 1);

    // Another level than the one sampled: its size has not been told.
    settings.Quality = TQualityLevel::VeryHigh;
    MainUi(*form).edtOutput->setText(small.filePath(QStringLiteral("plage-haute.mp4")));
    ASSERT_TRUE(ClickConvertAndWait(*form));
    texts = boxes.Take();
    ASSERT_EQ(texts.size(), 1) << texts.join("; ").toStdString();
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Plus de place sur le disque")))
        << texts[0].toStdString();
}

// The constant-quality mode: "Estimation…" while the sample of the real encoder runs, then the
// size it predicts, close to what the job then writes; the job leaves the told size as it was.
TEST_F(Estimate, QualityModeTellsTheSampledSize)
{
    settings.RateMode = TRateMode::Quality;
    QSignalSpy estimated(&form->Sampler, &TSampleRunner::Estimated);
    form->ChooseInput(clip);
    ASSERT_TRUE(PumpUntil([&] { return !estimated.isEmpty(); }, 30s))
        << EstimateShown().toStdString();
    const qint64 predicted = estimated.at(0).at(0).toLongLong();
    EXPECT_EQ(EstimateShown(), SampleEstimateText(predicted));

    const QString output = dir.filePath(QStringLiteral("plage-web.flv"));
    MainUi(*form).edtOutput->setText(output);
    ASSERT_TRUE(ClickConvertAndWait(*form));
    const qint64 real = QFileInfo(output).size();
    ASSERT_GT(real, 0);
    // A short clip is sampled whole.
    EXPECT_LT(double(predicted) / double(real), 1.5) << predicted << " " << real;
    EXPECT_GT(double(predicted) / double(real), 1 / 1.5) << predicted << " " << real;
    EXPECT_EQ(EstimateShown(), SampleEstimateText(predicted));
    EXPECT_EQ(estimated.size(), 1);
    EXPECT_FALSE(form->Sampler.IsRunning());
}

// A sample under way (a stand-in that hangs) ends at once when the input changes (the estimate
// cleared), when the settings change (a new sample), when a job starts (none while it runs), and
// when the window closes.
TEST_F(Estimate, TheSampleUnderWayEndsWhenItsInputOrSettingsGoOrTheWindowCloses)
{
    ASSERT_TRUE(UseStandIns(form->Tools));
    qputenv("FAKE_ENCODER_HANG", "1");
    const auto resetEncoder = qScopeGuard([] { ResetFakeEncoder(); });
    settings.RateMode = TRateMode::Quality;
    form->ChooseInput(clip);
    ASSERT_TRUE(PumpUntil([&] { return form->Sampler.Pid() > 0; }, 15s));
    EXPECT_EQ(EstimateShown(), QStringLiteral("Estimation…"));
    const qint64 first = form->Sampler.Pid();

    MainUi(*form).edtInput->setText(dir.filePath(QStringLiteral("autre.mp4")));
    EXPECT_FALSE(ProcessAlive(pid_t(first)));
    EXPECT_EQ(EstimateShown(), QString());

    form->ChooseInput(clip);
    ASSERT_TRUE(PumpUntil([&] { return form->Sampler.Pid() > 0; }, 15s));
    const qint64 second = form->Sampler.Pid();
    settings.Quality = TQualityLevel::VeryHigh;
    settings.Width = 320;
    MainUi(*form).btnOptions->click();
    EXPECT_FALSE(ProcessAlive(pid_t(second)));
    const qint64 third = form->Sampler.Pid();
    EXPECT_GT(third, 0);
    EXPECT_EQ(EstimateShown(), QStringLiteral("Estimation…"));

    // The job's encoder does not hang; the sample's stays killed while it runs.
    qunsetenv("FAKE_ENCODER_HANG");
    MainUi(*form).edtOutput->setText(dir.filePath(QStringLiteral("plage-web.flv")));
    QSignalSpy reported(form.get(), &TfrmMain::JobReported);
    UserClick(MainUi(*form).btnConvert);
    EXPECT_FALSE(ProcessAlive(pid_t(third)));
    EXPECT_TRUE(form->Queue.IsActive());
    EXPECT_FALSE(form->Sampler.IsRunning());
    EXPECT_NE(EstimateShown(), QStringLiteral("Estimation…"));
    ASSERT_TRUE(reported.wait(kJobReportMs));

    // Another sample after the job; the window's close ends it.
    qputenv("FAKE_ENCODER_HANG", "1");
    form->ChooseInput(dir.filePath(QStringLiteral("autre.mp4")));
    form->ChooseInput(clip);
    ASSERT_TRUE(PumpUntil([&] { return form->Sampler.Pid() > 0; }, 15s));
    const qint64 last = form->Sampler.Pid();
    form->close();
    EXPECT_FALSE(ProcessAlive(pid_t(last)));
}

} // namespace
