#include "UAbout.h"
#include "UMain.h"
#include "UOptions.h"
#include "USplash.h"
#include "UStartup.h"

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The store and the tool folder of each test live in folders of its own.
class Startup : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid() && m_runtime.isValid());
        chmod(QFile::encodeName(m_runtime.path()).constData(), 0700);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }
    void TearDown() override { DestroyForms(); }

    // Shows the main window and waits until it is the active window.
    static void ActivateMain()
    {
        frmMain->show();
        frmMain->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frmMain));
    }

    QTemporaryDir m_config;
    QTemporaryDir m_runtime;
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
    QTest::mouseClick(frmMain->btnAbout, Qt::LeftButton);
    EXPECT_TRUE(modal);
    EXPECT_FALSE(frmAbout->isVisible());
    EXPECT_EQ(frmAbout->Frame11->lbVersion->text(), QStringLiteral("V1.1"));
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
