// When the splash goes and how it makes way for boxes, with the real windows, offscreen.
#include "SettingsStore.h"
#include "UApplication.h"
#include "UMain.h"
#include "USplash.h"
#include "UStartup.h"
#include "WindowTest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include "ChildProcess.h"

namespace {

// Swallows the main window's activations, as a desktop that never gives it the focus.
class NoActivation : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        return event->type() == QEvent::ActivationChange;
    }
};

// Answers each message box that opens, noting whether the splash was up at that moment.
class BoxRecorder
{
public:
    struct Seen
    {
        QString text;
        bool splashVisible;
    };

    BoxRecorder()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || m_answered.contains(box))
                return;
            m_answered.append(box);
            seen.push_back({ box->text(), frmSplash && frmSplash->isVisible() });
            box->accept();
        });
        m_timer.start();
    }

    std::vector<Seen> seen;

private:
    QTimer m_timer;
    QList<QPointer<QMessageBox>> m_answered;
};

void WriteSettingsLine(const QByteArray &line)
{
    const QString path = TSettingsStore::FilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray key = "HKEY_CURRENT_USER\\" + TSettingsStore::ProgramKey().toUtf8();
    file.write("REGEDIT4\n\n[" + key + "]\n\n[" + key + "\\SETTINGS]\n" + line + "\n\n");
}

class Splash : public testing::Test
{
protected:
    void TearDown() override { DestroyForms(); }
    PrivateEnvironment m_env;
};

} // namespace

// A desktop that never activates the main window still sees the splash go, soon after the main
// window is shown; it is hidden, not destroyed.
TEST_F(Splash, GoesSoonAfterTheMainWindowIsShownWithoutActivation)
{
    CreateForms();
    NoActivation noActivation;
    frmMain->installEventFilter(&noActivation);
    QPointer<TfrmSplash> splash = frmSplash;
    ASSERT_TRUE(splash->isVisible());

    frmMain->show();
    EXPECT_TRUE(splash->isVisible()); // not at once
    EXPECT_TRUE(PumpUntil([&] { return !splash->isVisible(); }));
    EXPECT_FALSE(frmMain->TimerInit->isActive()); // the activation path played no part
    EXPECT_FALSE(splash.isNull());
    EXPECT_TRUE(splash->Dismissed());
    EXPECT_TRUE(frmMain->isVisible());

    // Shown again later, the main window does not bring the splash back.
    frmMain->hide();
    frmMain->show();
    QApplication::processEvents();
    EXPECT_FALSE(splash->isVisible());
}

struct BoxCase
{
    const char *name;
    const char *stored; // a SETTINGS value line; its box opens while the windows are made
    bool splashDismissed; // the box opens after the splash went
    bool splashAfterBox; // whether the splash is up once the box is answered
};

void PrintTo(const BoxCase &c, std::ostream *os)
{
    *os << c.name;
}

class SplashAndBoxes : public Splash, public testing::WithParamInterface<BoxCase>
{
};

// A box never opens under the splash: the splash steps aside while it is up and comes back after
// it, unless it went for good in the meantime.
TEST_P(SplashAndBoxes, SplashStepsAsideForTheBox)
{
    const BoxCase &c = GetParam();
    if (*c.stored)
        WriteSettingsLine(c.stored);
    BoxRecorder boxes;
    CreateForms();
    if (!*c.stored) {
        if (c.splashDismissed)
            frmSplash->Dismiss();
        RunGuarded([] { throw ERunTimeError("échec de test"); });
    }

    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_EQ(boxes.seen[0].text,
              *c.stored ? QStringLiteral("Type de données incorrect pour 'FrameRate'")
                        : QStringLiteral("échec de test"));
    EXPECT_FALSE(boxes.seen[0].splashVisible);
    EXPECT_EQ(frmSplash->isVisible(), c.splashAfterBox);
}

INSTANTIATE_TEST_SUITE_P(Startup, SplashAndBoxes,
                         testing::Values(BoxCase { "StoreErrorWhileTheWindowsAreMade",
                                                   "\"FrameRate\"=dword:0000001e", false, true },
                                         BoxCase { "ErrorWhileTheSplashIsUp", "", false, true },
                                         BoxCase { "ErrorAfterTheSplashWent", "", true, false }),
                         [](const testing::TestParamInfo<BoxCase> &info) {
                             return std::string(info.param.name);
                         });

// The splash goes while a box is up: it does not come back when the box is answered.
TEST_F(Splash, DoesNotComeBackWhenDismissedDuringTheBox)
{
    CreateForms();
    bool splashDuringBox = true;
    QTimer::singleShot(0, frmSplash, [&] {
        splashDuringBox = frmSplash->isVisible();
        frmSplash->Dismiss();
    });
    BoxRecorder boxes;
    RunGuarded([] { throw ERunTimeError("échec de test"); });
    ASSERT_EQ(boxes.seen.size(), 1u);
    EXPECT_FALSE(splashDuringBox);
    EXPECT_FALSE(frmSplash->isVisible());
}
