#include "MainUi.h"
#include "OptionsUi.h"
#include "UAbout.h"
#include "UFormats.h"
#include "UMain.h"
#include "UOptions.h"
#include "USplash.h"
#include "UStartup.h"
#include "WindowTest.h"
#include "movarin_version.h"

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The store and the tool folder of each test live in folders of its own.
class Startup : public testing::Test
{
protected:
    void TearDown() override { DestroyForms(); }

    // Shows the main window and waits until it is the active window.
    static void ActivateMain()
    {
        frmMain->show();
        frmMain->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frmMain));
    }

    PrivateEnvironment m_env;
};

// Counts the paint events a window receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

// The windows are made in their order, each seeing the ones before it; the splash is shown and
// painted, and the skin installed, before the main window exists.
TEST_F(Startup, MakesTheWindowsInOrder)
{
    struct Seen
    {
        QWidget *window;
        bool splashVisible;
        int splashPaints;
        bool skinned;
        bool mainMade, optionsMade, aboutMade;
    };
    std::vector<Seen> seen;
    PaintCounter counter;
    CreateForms([&](QWidget *window) {
        if (window == frmSplash)
            window->installEventFilter(&counter);
        seen.push_back({ window, frmSplash && frmSplash->isVisible(), counter.paints,
                         !qApp->styleSheet().isEmpty(), frmMain != nullptr, frmOptions != nullptr,
                         frmAbout != nullptr });
    });

    ASSERT_EQ(seen.size(), 4u);
    EXPECT_NE(qobject_cast<TfrmSplash *>(seen[0].window), nullptr);
    EXPECT_NE(qobject_cast<TfrmMain *>(seen[1].window), nullptr);
    EXPECT_NE(qobject_cast<TfrmOptions *>(seen[2].window), nullptr);
    EXPECT_NE(qobject_cast<TfrmAbout *>(seen[3].window), nullptr);
    EXPECT_EQ(seen[0].window, frmSplash);
    EXPECT_EQ(seen[1].window, frmMain);
    EXPECT_EQ(seen[2].window, frmOptions);
    EXPECT_EQ(seen[3].window, frmAbout);

    EXPECT_TRUE(seen[0].splashVisible);
    EXPECT_TRUE(seen[0].skinned);
    EXPECT_FALSE(seen[0].mainMade);
    // When the main window is made, the splash has been painted already.
    EXPECT_TRUE(seen[1].splashVisible);
    EXPECT_GT(seen[1].splashPaints, 0);
    EXPECT_TRUE(seen[1].mainMade);
    EXPECT_FALSE(seen[1].optionsMade);
    EXPECT_TRUE(seen[2].optionsMade);
    EXPECT_FALSE(seen[2].aboutMade);
    EXPECT_TRUE(seen[3].aboutMade);

    // Only the splash shows until the main window is shown by the loop's start.
    EXPECT_FALSE(frmMain->isVisible());
    EXPECT_FALSE(frmOptions->isVisible());
    EXPECT_FALSE(frmAbout->isVisible());
}

// The windows live until the program ends, then go together.
TEST_F(Startup, DestroysEveryWindowAtTheEnd)
{
    CreateForms();
    const QList<QPointer<QWidget>> windows = { frmSplash, frmMain, frmOptions, frmAbout };
    for (const QPointer<QWidget> &w : windows)
        EXPECT_FALSE(w.isNull());
    DestroyForms();
    for (const QPointer<QWidget> &w : windows)
        EXPECT_TRUE(w.isNull());
    EXPECT_EQ(frmSplash, nullptr);
    EXPECT_EQ(frmMain, nullptr);
    EXPECT_EQ(frmOptions, nullptr);
    EXPECT_EQ(frmAbout, nullptr);
}

// The splash stays up until the main window's first activation plus the init timer, then is
// hidden for good, but not destroyed.
TEST_F(Startup, SplashGoesOneTimerAfterTheMainWindowIsActive)
{
    CreateForms();
    QPointer<TfrmSplash> splash = frmSplash;
    QSignalSpy fired(frmMain->TimerInit, &QTimer::timeout);
    EXPECT_EQ(frmMain->TimerInit->interval(), 1000);
    EXPECT_FALSE(frmMain->TimerInit->isActive());

    ActivateMain();
    EXPECT_TRUE(splash->isVisible()); // still up right after the activation
    EXPECT_TRUE(frmMain->TimerInit->isActive());
    ASSERT_TRUE(fired.wait(10000));
    EXPECT_FALSE(splash->isVisible());
    EXPECT_FALSE(splash.isNull());
    EXPECT_FALSE(frmMain->TimerInit->isActive());

    // Another activation runs the timer again; the splash does not come back.
    frmAbout->show();
    frmAbout->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frmAbout));
    frmAbout->hide();
    ActivateMain();
    ASSERT_TRUE(fired.wait(10000));
    EXPECT_FALSE(splash->isVisible());
    EXPECT_FALSE(splash.isNull());
}

// The about button shows the about box modally; its "Ok" closes it.
TEST_F(Startup, AboutButtonShowsTheAboutBox)
{
    CreateForms();
    ActivateMain();
    bool modal = false;
    QTimer::singleShot(0, frmAbout, [&] {
        modal = frmAbout->isVisible() && QApplication::activeModalWidget() == frmAbout;
        QTest::mouseClick(frmAbout->sButton1, Qt::LeftButton);
    });
    QTest::mouseClick(MainUi(*frmMain).btnAbout, Qt::LeftButton);
    EXPECT_TRUE(modal);
    EXPECT_FALSE(frmAbout->isVisible());
    EXPECT_EQ(frmAbout->Frame11->lbVersion->text(), QStringLiteral("V" MOVARIN_VERSION));
}

// The options button shows the options dialog modally; its Annuler closes it.
TEST_F(Startup, OptionsButtonShowsTheOptionsDialog)
{
    CreateForms();
    ActivateMain();
    bool modal = false;
    QTimer::singleShot(0, frmOptions, [&] {
        modal = frmOptions->isVisible() && QApplication::activeModalWidget() == frmOptions;
        QTest::mouseClick(OptionsUi(*frmOptions).btnCancel, Qt::LeftButton);
    });
    QTest::mouseClick(MainUi(*frmMain).btnOptions, Qt::LeftButton);
    EXPECT_TRUE(modal);
    EXPECT_FALSE(frmOptions->isVisible());
}

// The main window converts with what the options dialog holds at the time of the job.
TEST_F(Startup, MainWindowTakesItsSettingsFromTheOptionsDialog)
{
    CreateForms();
    const struct
    {
        const char *frameRate;
        int width;
    } edits[] = { { "25", 320 }, { "15", 640 } };
    for (const auto &edit : edits) {
        OptionsUi(*frmOptions).cbxFrameRate->setCurrentText(QString::fromUtf8(edit.frameRate));
        OptionsUi(*frmOptions).spWidth->setValue(edit.width);
        const TConversionSettings settings = frmMain->Links.ConversionSettings();
        EXPECT_EQ(settings.FrameRate, QString::fromUtf8(edit.frameRate));
        EXPECT_EQ(settings.Width, edit.width);
    }
}

// A format chosen in the options dialog carries the output's extension with it, a path typed
// with another extension stays as typed; the dialog knows the formats the encoder can write.
TEST_F(Startup, TheOutputFollowsTheFormatChosenInTheOptions)
{
    CreateForms();
    // A new user starts in MP4.
    EXPECT_EQ(frmMain->Links.ConversionSettings().Format, TOutputFormat::MP4);
    const struct
    {
        const char *before;
        TOutputFormat format;
        const char *after;
    } cases[] = {
        { "/films/vacances.mp4", TOutputFormat::WEBM, "/films/vacances.webm" },
        { "/films/vacances.webm", TOutputFormat::FLV, "/films/vacances.flv" },
        { "/films/vacances.flv", TOutputFormat::MP4, "/films/vacances.mp4" },
        { "/films/vacances.avi", TOutputFormat::WEBM, "/films/vacances.avi" },
    };
    for (const auto &c : cases) {
        MainUi(*frmMain).edtOutput->setText(QString::fromUtf8(c.before));
        QTimer::singleShot(0, frmOptions, [&] {
            OptionsUi(*frmOptions)
                .cbxFormat->setCurrentIndex(
                    OptionsUi(*frmOptions).cbxFormat->findData(int(c.format)));
            OptionsUi(*frmOptions).btnOk->click();
        });
        frmMain->Links.OpenOptions();
        EXPECT_EQ(MainUi(*frmMain).edtOutput->text(), QString::fromUtf8(c.after)) << c.before;
        EXPECT_EQ(frmMain->Links.ConversionSettings().Format, c.format);
    }
    // Every format of the embedded encoder was offered.
    for (int i = 0; i < OptionsUi(*frmOptions).cbxFormat->count(); ++i)
        EXPECT_TRUE(qobject_cast<QStandardItemModel *>(OptionsUi(*frmOptions).cbxFormat->model())
                        ->item(i)
                        ->isEnabled())
            << i;
}

// The loop ends when the main window closes, even while the splash is still up.
TEST_F(Startup, LoopEndsWhenTheMainWindowCloses)
{
    CreateForms();
    frmMain->show();
    bool splashUp = false;
    QTimer::singleShot(0, frmMain, [&] {
        splashUp = frmSplash->isVisible();
        frmMain->close();
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(splashUp);
    EXPECT_FALSE(frmMain->isVisible());
}
