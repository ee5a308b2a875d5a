// The window during a job: it takes a stop click, its closing and shows the latest progress
// while the encoder prints nothing, and every way out of a job ends in the idle window.
#include "BoxWatcher.h"
#include "ChildProcess.h"
#include "DTools.h"
#include "EncoderWatchdog.h"
#include "MainUi.h"
#include "ProcessTable.h"
#include "StandIns.h"
#include "UMain.h"
#include "WindowTest.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace {

class QuietEncoder : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetFakeEncoder();
        form = std::make_unique<TfrmMain>();
        form->show();
        // The stand-in takes the encoder's and the prober's places.
        ASSERT_TRUE(UseStandIns(form->Tools));
        input = dir.filePath("input.avi");
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(5000, 'v'));
    }
    void TearDown() override
    {
        form.reset();
        EXPECT_EQ(CountZombieChildren(), 0);
        EXPECT_EQ(ChildrenNamed(QStringLiteral("KWConvert.exe")).size(), 0u);
    }
    void Convert()
    {
        MainUi(*form).edtInput->clear();
        MainUi(*form).edtInput->setText(input);
        MainUi(*form).edtOutput->setText(dir.filePath("output.flv"));
        ClickConvertAndWait(*form);
    }
    // Starts a job and returns at once, as the click does.
    void Start()
    {
        MainUi(*form).edtInput->clear();
        MainUi(*form).edtInput->setText(input);
        MainUi(*form).edtOutput->setText(dir.filePath("output.flv"));
        UserClick(MainUi(*form).btnConvert);
    }
    bool IdleFace() const
    {
        return !form->Queue.Job().IsActive()
            && MainUi(*form).btnConvert->text() == "Convertir maintenant"
            && MainUi(*form).edtInput->isEnabled() && MainUi(*form).btnOptions->isEnabled();
    }

    PrivateEnvironment env;
    QTemporaryDir dir;
    QString input;
    std::unique_ptr<TfrmMain> form;
    BoxWatcher boxes;
};

TEST_F(QuietEncoder, StopClickIsTakenWhileTheEncoderPrintsNothing)
{
    qputenv("FAKE_ENCODER_HANG", "1");
    EncoderWatchdog watchdog(std::chrono::seconds(15));
    QSignalSpy reported(form.get(), &TfrmMain::JobReported);
    Start();
    EXPECT_EQ(MainUi(*form).btnConvert->text(), "Arrêter la conversion");
    PumpUntil([] { return false; }, std::chrono::milliseconds(300)); // the encoder is quiet
    UserClick(MainUi(*form).btnConvert);
    ASSERT_TRUE(reported.wait(kJobReportMs));
    EXPECT_FALSE(watchdog.Fired()) << "the stop click waited for the encoder's next line";
    EXPECT_EQ(boxes.Take(), QStringList { "Arrêt par utilisateur\nAucune vidéo n'a été gardée." });
    EXPECT_TRUE(IdleFace());
}

TEST_F(QuietEncoder, ClosingEndsTheJobWhileTheEncoderPrintsNothing)
{
    qputenv("FAKE_ENCODER_HANG", "1");
    EncoderWatchdog watchdog(std::chrono::seconds(15));
    Start();
    ASSERT_TRUE(form->Queue.Job().IsActive());
    PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    boxes.SetAnswer(QMessageBox::Yes);
    form->close();
    EXPECT_EQ(
        boxes.Take(),
        QStringList { QStringLiteral("Une conversion est en cours. L'arrêter et quitter ?") });
    EXPECT_TRUE(PumpUntil([&] { return !form->isVisible(); }, std::chrono::seconds(20)));
    EXPECT_FALSE(watchdog.Fired()) << "the closing waited for the encoder's next line";
    EXPECT_EQ(boxes.Take(), QStringList()); // the program ends: nothing more to say
    EXPECT_FALSE(QFileInfo::exists(form->Tools.ConvertExe)) << "tool files stay after the closing";
}

struct ShownLine
{
    const char *name;
    const char *line; // as the stand-in prints it
    const char *status; // what the window shows while the encoder is quiet after it
};

class LatestLine : public QuietEncoder, public testing::WithParamInterface<ShownLine>
{
};

// The last line is on screen even though no other line comes to push it out.
TEST_P(LatestLine, IsShownWhileTheEncoderIsQuiet)
{
    qputenv("FAKE_ENCODER_LINES", GetParam().line);
    qputenv("FAKE_ENCODER_HANG", "1");
    EncoderWatchdog watchdog(std::chrono::seconds(15));
    const QString expected = QString::fromUtf8(GetParam().status);
    QSignalSpy reported(form.get(), &TfrmMain::JobReported);
    Start();
    EXPECT_TRUE(PumpUntil([&] { return MainUi(*form).lbStatus->text() == expected; }))
        << MainUi(*form).lbStatus->text().toStdString();
    EXPECT_TRUE(form->Queue.Job().IsActive()) << "the encoder is still quiet, not ended";
    UserClick(MainUi(*form).btnConvert);
    ASSERT_TRUE(reported.wait(kJobReportMs));
    EXPECT_FALSE(watchdog.Fired());
}

const ShownLine kShownLines[] = {
    { "Progress", "frame=1 size=     1kB time=0\\r|frame=2 size=     3kB time=1\\r", "3 / 5Kb" },
    // A number text that looks like a placeholder is shown as it is.
    { "PlaceholderInNumber", "size=%1kB time=0\\r", "%1 / 5Kb" },
    { "PlaceholderInBoth", "size=%2kB time=0\\r", "%2 / 5Kb" },
};

INSTANTIATE_TEST_SUITE_P(Lines, LatestLine, testing::ValuesIn(kShownLines),
                         [](const auto &info) { return std::string(info.param.name); });

// A failure of the system inside the job (here the tool folder gone, so the encoder cannot be
// written out) leaves the idle window: the next click starts a job, it is not taken for a
// stop.
TEST_F(QuietEncoder, JobThatRaisesLeavesTheIdleWindow)
{
    const QString tools = QFileInfo(form->Tools.ConvertExe).absolutePath();
    ASSERT_TRUE(QDir(tools).removeRecursively());
    Convert();
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Take()[0].startsWith("Impossible de créer le fichier "));
    EXPECT_TRUE(IdleFace());
    EXPECT_EQ(MainUi(*form).lbStatus->text(), "Prêt.");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "input.avi" })
        << "the temporary output stayed";

    ASSERT_TRUE(QDir().mkpath(tools));
    QFile::setPermissions(tools, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(UseStandIns(form->Tools));
    Convert();
    EXPECT_EQ(boxes.Take(), QStringList());
    EXPECT_TRUE(IsDoneStatus(MainUi(*form).lbStatus->text()))
        << MainUi(*form).lbStatus->text().toStdString();
}

// The signal is emitted here directly, outside the application's event delivery: what the
// handler raises must be caught where it is connected, never reach the emitter.
TEST_F(QuietEncoder, HandlerErrorsDoNotCrossTheSignal)
{
    form->Links.ConversionSettings
        = []() -> TConversionSettings { throw ERunTimeError("réglages illisibles"); };
    MainUi(*form).edtInput->setText(input);
    MainUi(*form).edtOutput->setText(dir.filePath("output.flv"));
    EXPECT_NO_THROW(emit MainUi(*form).btnConvert->clicked());
    EXPECT_EQ(boxes.Take(), QStringList { "réglages illisibles" });
    EXPECT_TRUE(IdleFace());
}

} // namespace
