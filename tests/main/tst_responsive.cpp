// The window during a job: it takes a stop click, its closing and shows the latest progress
// while the encoder prints nothing, and every way out of a job ends in the idle window.
#include "BoxWatcher.h"
#include "DTools.h"
#include "ProcessTable.h"
#include "UMain.h"
#include "WindowTest.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

// Kills this process's stand-in encoders once its time is out, so that a window that does not
// take its events cannot hang the test; says whether it had to.
class Watchdog
{
public:
    explicit Watchdog(std::chrono::seconds limit)
        : m_thread([this, limit] {
            const auto end = std::chrono::steady_clock::now() + limit;
            while (!m_done && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (m_done)
                return;
            for (pid_t pid : ChildrenNamed(QStringLiteral("KWConvert.exe"))) {
                m_fired = true;
                kill(pid, SIGKILL);
            }
        })
    { }
    ~Watchdog()
    {
        m_done = true;
        m_thread.join();
    }
    bool Fired() const { return m_fired; }

private:
    std::atomic<bool> m_done { false };
    std::atomic<bool> m_fired { false };
    std::thread m_thread;
};

class QuietEncoder : public testing::Test
{
protected:
    void SetUp() override
    {
        ResetFakeEncoder();
        form = std::make_unique<TfrmMain>();
        form->show();
        // The stand-in takes the encoder's place: a tool file already there is kept.
        ASSERT_TRUE(QFile::copy(FAKE_ENCODER, form->ConvertExe));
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
        form->edtInput->clear();
        form->edtInput->setText(input);
        form->edtOutput->setText(dir.filePath("output.flv"));
        UserClick(form->btnConvert);
    }
    bool IdleFace() const
    {
        return !form->Job.IsActive() && form->btnConvert->text() == "Convertir maintenant"
            && form->edtInput->isEnabled() && form->btnOptions->isEnabled();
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
    Watchdog watchdog(std::chrono::seconds(15));
    bool runningFace = false;
    QTimer::singleShot(300, form.get(), [&] {
        runningFace = form->btnConvert->text() == "Arrêter la conversion";
        UserClick(form->btnConvert);
    });
    Convert();
    EXPECT_FALSE(watchdog.Fired()) << "the stop click waited for the encoder's next line";
    EXPECT_TRUE(runningFace);
    EXPECT_EQ(boxes.Take(), QStringList { "Arrêt par utilisateur" });
    EXPECT_TRUE(IdleFace());
}

TEST_F(QuietEncoder, ClosingEndsTheJobWhileTheEncoderPrintsNothing)
{
    qputenv("FAKE_ENCODER_HANG", "1");
    Watchdog watchdog(std::chrono::seconds(15));
    QTimer::singleShot(300, form.get(), [&] { form->close(); });
    Convert();
    EXPECT_FALSE(watchdog.Fired()) << "the closing waited for the encoder's next line";
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(boxes.Take(), QStringList()); // the program ends: nothing to say
    EXPECT_FALSE(QFileInfo::exists(form->ConvertExe)) << "tool files stay after the closing";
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
    Watchdog watchdog(std::chrono::seconds(15));
    QString shown;
    QTimer::singleShot(400, form.get(), [&] {
        shown = form->lbStatus->text();
        UserClick(form->btnConvert);
    });
    Convert();
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(shown, QString::fromUtf8(GetParam().status));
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
    const QString tools = QFileInfo(form->ConvertExe).absolutePath();
    ASSERT_TRUE(QDir(tools).removeRecursively());
    Convert();
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Take()[0].startsWith("Impossible de créer le fichier "));
    EXPECT_TRUE(IdleFace());
    EXPECT_EQ(form->lbStatus->text(), "Prêt.");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList { "input.avi" })
        << "the temporary output stayed";

    ASSERT_TRUE(QDir().mkpath(tools));
    QFile::setPermissions(tools, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(QFile::copy(FAKE_ENCODER, form->ConvertExe));
    Convert();
    EXPECT_EQ(boxes.Take(), QStringList());
    EXPECT_EQ(form->lbStatus->text(), "Terminé.");
}

// The signal is emitted here directly, outside the application's event delivery: what the
// handler raises must be caught where it is connected, never reach the emitter.
TEST_F(QuietEncoder, HandlerErrorsDoNotCrossTheSignal)
{
    form->Links.ConversionSettings
        = []() -> TConversionSettings { throw ERunTimeError("réglages illisibles"); };
    form->edtInput->setText(input);
    form->edtOutput->setText(dir.filePath("output.flv"));
    EXPECT_NO_THROW(emit form->btnConvert->clicked());
    EXPECT_EQ(boxes.Take(), QStringList { "réglages illisibles" });
    EXPECT_TRUE(IdleFace());
}

} // namespace
