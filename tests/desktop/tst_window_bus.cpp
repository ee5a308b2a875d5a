// The main window's job as the desktop sees it, on a private session bus: the launcher's progress
// during a stand-in job and its end, the bar and status by time, and the notification of a job
// that ends while the user is in another window.
#include "BusDaemon.h"
#include "LauncherRecorder.h"
#include "MainUi.h"
#include "ProcessTable.h"
#include "UProgress.h"
#include "WindowJob.h"
#include "WindowTest.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

const QString kNotifyService = QStringLiteral("org.freedesktop.Notifications");
const QString kNotifyPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kHeaderDuration = QStringLiteral("00:00:10.00");
const qint64 kInputBytes = 100000; // 100 kB as the status counts them
const int kLineDelayMs = 150;

QList<int> Seconds(int from, int to)
{
    QList<int> seconds;
    for (int s = from; s <= to; ++s)
        seconds << s;
    return seconds;
}

// A notification server of the test's own, on its own connection.
class Notifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call
    {
        QString appName, icon, summary, body;
        QStringList actions;
        QVariantMap hints;
        uint id = 0;
    };

    explicit Notifications(const QString &address)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("notifications")))
    { }
    ~Notifications() override
    {
        m_bus.unregisterService(kNotifyService);
        m_bus.unregisterObject(kNotifyPath);
        QDBusConnection::disconnectFromBus(QStringLiteral("notifications"));
    }
    bool Register()
    {
        return m_bus.isConnected()
            && m_bus.registerObject(kNotifyPath, this, QDBusConnection::ExportAllSlots)
            && m_bus.registerService(kNotifyService);
    }
    void InvokeAction(uint id, const QString &action)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kNotifyPath, kNotifyService,
                                                         QStringLiteral("ActionInvoked"));
        signal << id << action;
        m_bus.send(signal);
    }

    QList<Call> calls;

public slots:
    uint Notify(const QString &appName, uint, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int)
    {
        const uint id = 4000 + 11 * uint(calls.size() + 1);
        calls << Call { appName, icon, summary, body, actions, hints, id };
        return id;
    }
    QStringList GetCapabilities() { return { QStringLiteral("actions"), QStringLiteral("body") }; }

private:
    QDBusConnection m_bus;
};

// Everything the window sent to the notification server before this call has reached it: the
// bus keeps one sender's messages in order, and the server answers in order.
bool RoundTripToNotifications()
{
    const QDBusPendingCall call
        = QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
            kNotifyService, kNotifyPath, kNotifyService, QStringLiteral("GetCapabilities")));
    return WaitUntil([&] { return call.isFinished(); }, 10000) && !call.isError();
}

// What the window shows at one moment of a job.
struct Shown
{
    int value, maximum;
    QString status;
    bool active;
    qint64 testMs; // since before the convert click
};

class WindowOnBus : public DesktopBus
{
public:
    // One daemon for every suite of this program: Qt keeps its first session-bus connection for
    // the whole process. Stopped once the last suite has run.
    static void SetUpTestSuite()
    {
        if (s_busStarted)
            return;
        s_busStarted = true;
        DesktopBus::SetUpTestSuite();
    }
    static void TearDownTestSuite() { }
    static void EndRun()
    {
        if (s_busStarted)
            DesktopBus::TearDownTestSuite();
    }

protected:
    void SetUp() override
    {
        DesktopBus::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // The window's bus is the private daemon, not one the session had before.
        QDBusConnection bus = QDBusConnection::sessionBus();
        ASSERT_TRUE(bus.isConnected()) << bus.lastError().message().toStdString();
        {
            LauncherRecorder probe(Address());
            ASSERT_TRUE(probe.Sees(bus.baseService()));
        }
        window = std::make_unique<StandInWindow>();
        ASSERT_EQ(window->Start(kInputBytes), QString());
        qputenv("FAKE_ENCODER_DELAY_MS", QByteArray::number(kLineDelayMs));
    }
    void TearDown() override
    {
        other.reset();
        window.reset();
        EXPECT_EQ(CountZombieChildren(), 0);
        EXPECT_EQ(ChildrenNamed(QStringLiteral("KWConvert.exe")).size(), 0u);
    }

    // Runs a job while a timer reads the window every few milliseconds; stopWhen, given what is
    // shown, says when to click the stop button (never when empty); what is shown after the click
    // is not read.
    QList<Shown> ConvertReading(const QString &outputName,
                                const std::function<bool(const Shown &)> &stopWhen = {})
    {
        QList<Shown> seen;
        QElapsedTimer clock;
        bool stopped = false;
        QTimer reader;
        reader.setInterval(10);
        QObject::connect(&reader, &QTimer::timeout, [&] {
            TfrmMain &form = window->Form();
            // Once stopped, the job ends at the stand-in's pace ("Arrêt en cours…" meanwhile).
            if (!form.Queue.Job().IsActive() || stopped)
                return;
            const Shown now { MainUi(form).ProgressBar->value(),
                              MainUi(form).ProgressBar->maximum(), MainUi(form).lbStatus->text(),
                              form.isActiveWindow(), clock.elapsed() };
            seen << now;
            if (stopWhen && !stopped && stopWhen(now)) {
                stopped = true;
                UserClick(MainUi(form).btnConvert);
            }
        });
        EncoderWatchdog watchdog(std::chrono::seconds(20));
        clock.start();
        reader.start();
        window->Convert(outputName);
        reader.stop();
        EXPECT_FALSE(watchdog.Fired()) << "the job outlived its bound";
        return seen;
    }

    // Another top-level window takes the activation, as when the user works elsewhere.
    void WorkElsewhere()
    {
        other = std::make_unique<QWidget>();
        other->setWindowTitle(QStringLiteral("Ailleurs"));
        other->resize(200, 100);
        other->show();
        other->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(other.get()));
        ASSERT_FALSE(window->Form().isActiveWindow());
    }
    void WorkInTheWindow()
    {
        window->Form().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window->Form()));
    }

    std::unique_ptr<StandInWindow> window;
    std::unique_ptr<QWidget> other;

private:
    static bool s_busStarted;
};

bool WindowOnBus::s_busStarted = false;

class BusOfTheRun : public testing::Environment
{
public:
    void TearDown() override { WindowOnBus::EndRun(); }
};

[[maybe_unused]] testing::Environment *const kBusOfTheRun
    = testing::AddGlobalTestEnvironment(new BusOfTheRun);

// Progress on a dock during a job whose length the encoder gives, then its end.
TEST_F(WindowOnBus, LauncherFollowsTheJobAndEndsWithIt)
{
    LauncherRecorder dock(Address());
    ASSERT_TRUE(dock.Listen());
    qputenv("FAKE_ENCODER_LINES", StandInLines(kHeaderDuration, Seconds(1, 10)).toUtf8());
    QElapsedTimer job;
    job.start();
    ConvertReading(QStringLiteral("sortie.flv"));
    ASSERT_TRUE(IsDoneStatus(MainUi(window->Form()).lbStatus->text()))
        << MainUi(window->Form()).lbStatus->text().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return dock.Ended(); }, 10000))
        << dock.updates.size() << " updates seen";
    const qint64 ran = job.elapsed();
    const QList<LauncherUpdate> updates = dock.updates;
    // A few a second at most: the first goes at once, each later one a full interval after.
    const qint64 bound = ran / TLauncherProgress::kDefaultIntervalMs + 2;
    std::printf("a job of %lld ms gave %lld launcher updates (bound %lld)\n",
                static_cast<long long>(ran), static_cast<long long>(updates.size()),
                static_cast<long long>(bound));
    EXPECT_LE(updates.size(), bound);
    ASSERT_GE(updates.size(), 3);
    double previous = 0;
    for (int i = 0; i < updates.size(); ++i) {
        SCOPED_TRACE(i);
        const LauncherUpdate &u = updates[i];
        ExpectWellFormed(u);
        EXPECT_EQ(u.Visible(), i + 1 < updates.size());
        // The shares the lines give: tenths of the input's length.
        EXPECT_GE(u.Progress(), 0.1);
        EXPECT_LE(u.Progress(), 1.0);
        EXPECT_NEAR(u.Progress() * 10, std::round(u.Progress() * 10), 1e-9) << u.Progress();
        EXPECT_GE(u.Progress(), previous);
        previous = u.Progress();
    }
    EXPECT_GT(updates[updates.size() - 2].Progress(), updates.front().Progress()) << "never rose";
    // Nothing after the end: no late update shows the progress again.
    QTest::qWait(3 * TLauncherProgress::kDefaultIntervalMs);
    EXPECT_EQ(dock.updates.size(), updates.size());
}

struct BarCase
{
    const char *name;
    const char *duration; // the header's, empty for none
    bool byTime;
};

class BarDuringJob : public WindowOnBus, public testing::WithParamInterface<BarCase>
{
};

// The bar and the status read while the lines come; the job is stopped once the last line is on
// screen, where it stays while the stand-in waits.
TEST_P(BarDuringJob, FollowsTheTimeOrTheSize)
{
    const BarCase &c = GetParam();
    qputenv("FAKE_ENCODER_LINES",
            StandInLines(QString::fromLatin1(c.duration), Seconds(1, 10)).toUtf8());
    qputenv("FAKE_ENCODER_HANG", "1");
    const QString last = c.byTime ? QStringLiteral("30 / 100Kb · 100 % · reste 0:00")
                                  : QStringLiteral("30 / 100Kb");
    const QList<Shown> seen = ConvertReading(QStringLiteral("sortie.flv"),
                                             [&](const Shown &now) { return now.status == last; });
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.back().status, last);

    static const QRegularExpression status(
        QStringLiteral("^(\\d+) / (\\d+)Kb(?: · (\\d+) %)?(?: · reste (\\d+):([0-5]\\d))?$"));
    QStringList distinct;
    for (const Shown &now : seen)
        if (distinct.isEmpty() || distinct.back() != now.status)
            distinct << now.status;
    std::printf("shown: %s\n", qPrintable(distinct.join(QStringLiteral(" | "))));
    QSet<int> secondsShown;
    for (const Shown &now : seen) {
        if (now.status == QStringLiteral("Conversion...")
            || now.status == QStringLiteral("Initialisation..."))
            continue;
        SCOPED_TRACE(now.status.toStdString());
        const QRegularExpressionMatch m = status.match(now.status);
        ASSERT_TRUE(m.hasMatch());
        const int size = m.captured(1).toInt();
        ASSERT_EQ(size % 3, 0);
        const int seconds = size / StandInSizeKB(1);
        ASSERT_GE(seconds, 1);
        ASSERT_LE(seconds, 10);
        secondsShown << seconds;
        EXPECT_EQ(m.captured(2), QStringLiteral("100")); // the input's size, never outgrown
        ASSERT_GT(now.maximum, 0);
        if (c.byTime) {
            // The share of the length converted: 5 s of 10 s is half the bar and "50 %".
            EXPECT_EQ(m.captured(3).toInt(), seconds * 10);
            EXPECT_NEAR(double(now.value) / now.maximum, seconds / 10.0, 1.0 / now.maximum);
            // The time left only once it means something.
            if (!m.captured(4).isEmpty() && seconds < 10) {
                EXPECT_GE(now.testMs, qint64(TTimeLeftEstimator::kMinElapsed * 1000));
            }
        } else {
            EXPECT_TRUE(m.captured(3).isEmpty());
            EXPECT_TRUE(m.captured(4).isEmpty());
            EXPECT_EQ(now.value, size);
            EXPECT_EQ(now.maximum, 100);
        }
    }
    EXPECT_GE(secondsShown.size(), 3) << "too few lines seen to judge";
    EXPECT_EQ(window->Boxes().Take(),
              QStringList { "Arrêt par utilisateur\nAucune vidéo n'a été gardée." });
}

const BarCase kBarCases[] = {
    { "Duration", "00:00:10.00", true },
    { "NoDuration", "", false },
    { "DurationNotAvailable", "N/A", false },
};

INSTANTIATE_TEST_SUITE_P(Lines, BarDuringJob, testing::ValuesIn(kBarCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct EndCase
{
    const char *name;
    const char *duration;
    int exitCode;
    bool done;
};

class BarAtTheEnd : public WindowOnBus, public testing::WithParamInterface<EndCase>
{
};

// Half-way when the stand-in ends: "Terminé." fills the bar, a failure empties it.
TEST_P(BarAtTheEnd, IsFullWhenDoneAndEmptyAfterAFailure)
{
    const EndCase &c = GetParam();
    qputenv("FAKE_ENCODER_LINES",
            StandInLines(QString::fromLatin1(c.duration), Seconds(1, 5)).toUtf8());
    qputenv("FAKE_ENCODER_EXIT", QByteArray::number(c.exitCode));
    const QList<Shown> seen = ConvertReading(QStringLiteral("sortie.flv"));
    TfrmMain &form = window->Form();
    const QStringList boxes = window->Boxes().Take();
    ASSERT_GT(MainUi(form).ProgressBar->maximum(), 0);
    if (c.done) {
        EXPECT_TRUE(IsDoneStatus(MainUi(form).lbStatus->text()))
            << MainUi(form).lbStatus->text().toStdString();
        EXPECT_EQ(MainUi(form).ProgressBar->value(), MainUi(form).ProgressBar->maximum());
        EXPECT_EQ(boxes, QStringList());
    } else {
        EXPECT_EQ(MainUi(form).lbStatus->text(), QStringLiteral("Prêt."));
        EXPECT_EQ(MainUi(form).ProgressBar->value(), 0);
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("La conversion a échoué (code 1)")))
            << boxes[0].toStdString();
    }
    // The bar was not already full or empty before the end decided it.
    bool halfWay = false;
    for (const Shown &now : seen)
        halfWay = halfWay || (now.value > 0 && now.value < now.maximum);
    EXPECT_TRUE(halfWay);
}

const EndCase kEndCases[] = {
    { "ByTimeDone", "00:00:10.00", 0, true },
    { "BySizeDone", "", 0, true },
    { "ByTimeFailed", "00:00:10.00", 1, false },
    { "BySizeFailed", "", 1, false },
};

INSTANTIATE_TEST_SUITE_P(Ends, BarAtTheEnd, testing::ValuesIn(kEndCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct NotifyCase
{
    const char *name;
    const char *extraLine; // printed after the progress, empty for none
    int exitCode;
    bool userStops;
    bool windowActive;
    const char *summary; // of the one notification expected; empty for none
    const char *body; // empty: the output's file name; "*": the text of the window's error box
    bool viewAction;
};

class JobEndNotice : public WindowOnBus, public testing::WithParamInterface<NotifyCase>
{
};

TEST_P(JobEndNotice, OnlyForAnEndTheUserDidNotSee)
{
    const NotifyCase &c = GetParam();
    Notifications server(Address());
    ASSERT_TRUE(server.Register());
    QString lines = StandInLines(kHeaderDuration, Seconds(1, 3));
    if (*c.extraLine)
        lines += QLatin1Char('|') + QString::fromUtf8(c.extraLine);
    qputenv("FAKE_ENCODER_LINES", lines.toUtf8());
    qputenv("FAKE_ENCODER_EXIT", QByteArray::number(c.exitCode));
    if (c.userStops)
        qputenv("FAKE_ENCODER_HANG", "1");
    if (c.windowActive)
        WorkInTheWindow();
    else
        WorkElsewhere();
    ASSERT_FALSE(HasFatalFailure());

    const QString outputName = QStringLiteral("vacances d'été.flv");
    const QList<Shown> seen = ConvertReading(outputName, [&](const Shown &now) {
        return c.userStops && now.status.startsWith(QStringLiteral("9 / 100Kb"));
    });
    ASSERT_FALSE(seen.isEmpty());
    for (const Shown &now : seen)
        ASSERT_EQ(now.active, c.windowActive) << "the activation changed during the job";
    const QStringList boxes = window->Boxes().Take();
    ASSERT_TRUE(RoundTripToNotifications());

    if (!*c.summary) {
        EXPECT_EQ(server.calls.size(), 0);
        return;
    }
    ASSERT_EQ(server.calls.size(), 1);
    const Notifications::Call &call = server.calls[0];
    EXPECT_EQ(call.appName, QStringLiteral("Movarin"));
    EXPECT_EQ(call.icon, QStringLiteral("movarin"));
    EXPECT_EQ(call.summary, QString::fromUtf8(c.summary));
    if (!*c.body) {
        EXPECT_EQ(call.body, outputName);
        EXPECT_EQ(boxes, QStringList());
    } else {
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_EQ(call.body, boxes[0]);
        if (std::string(c.body) != "*") {
            EXPECT_EQ(call.body, QString::fromUtf8(c.body));
        }
    }
    const QStringList actions = c.viewAction
        ? QStringList { QStringLiteral("view"), QStringLiteral("Voir la vidéo") }
        : QStringList();
    EXPECT_EQ(call.actions, actions);
    EXPECT_EQ(call.hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("io.github.movarin.Movarin"));
}

const NotifyCase kNotifyCases[] = {
    { "DoneElsewhere", "", 0, false, false, "Conversion terminée", "", true },
    { "KnownErrorElsewhere", "Unknown encoder 'libmp3lame'\\n", 1, false, false,
      "Échec de la conversion", "Codec non supporté", false },
    { "FailureElsewhere", "", 1, false, false, "Échec de la conversion", "*", false },
    { "StoppedElsewhere", "", 0, true, false, "", "", false },
    { "DoneInTheWindow", "", 0, false, true, "", "", false },
    { "FailureInTheWindow", "", 1, false, true, "", "", false },
};

INSTANTIATE_TEST_SUITE_P(Ends, JobEndNotice, testing::ValuesIn(kNotifyCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The notification's action plays the result as the show button does: the preview looks for the
// player's window.
TEST_F(WindowOnBus, ViewActionStartsThePreview)
{
    Notifications server(Address());
    ASSERT_TRUE(server.Register());
    qputenv("FAKE_ENCODER_LINES", StandInLines(kHeaderDuration, Seconds(1, 3)).toUtf8());
    WorkElsewhere();
    ASSERT_FALSE(HasFatalFailure());
    ConvertReading(QStringLiteral("sortie.flv"));
    ASSERT_TRUE(IsDoneStatus(MainUi(window->Form()).lbStatus->text()))
        << MainUi(window->Form()).lbStatus->text().toStdString();
    ASSERT_TRUE(RoundTripToNotifications());
    ASSERT_EQ(server.calls.size(), 1);
    TfrmMain &form = window->Form();
    // Nothing plays before the action; another action or another notification's is not it.
    QTest::qWait(100);
    ASSERT_FALSE(form.Preview.TimerShow->isActive());
    server.InvokeAction(server.calls[0].id, QStringLiteral("default"));
    server.InvokeAction(server.calls[0].id + 1, QStringLiteral("view"));
    ASSERT_TRUE(RoundTripToNotifications());
    QTest::qWait(100);
    EXPECT_FALSE(form.Preview.TimerShow->isActive());

    // The real player starts: silent and without a window.
    qputenv("SDL_VIDEODRIVER", "dummy");
    qputenv("SDL_AUDIODRIVER", "dummy");
    // The preview's timer stops as soon as the player is gone, so it is looked at after every
    // pass of the event loop rather than every few milliseconds.
    server.InvokeAction(server.calls[0].id, QStringLiteral("view"));
    bool previewing = false;
    QElapsedTimer waited;
    waited.start();
    while (!previewing && waited.elapsed() < 10000) {
        QCoreApplication::processEvents();
        previewing = form.Preview.TimerShow->isActive();
        if (!previewing)
            QThread::msleep(1);
    }
    EXPECT_TRUE(previewing);
    EXPECT_TRUE(StopProcessesNamed(QStringLiteral("KWPlay.exe")));
}

// A batch as the desktop sees it: the bar and the launcher cover the whole batch (they rise
// through both videos and never go back), and one notification tells the batch's end.
TEST_F(WindowOnBus, BatchIsOneProgressAndOneNotification)
{
    Notifications server(Address());
    ASSERT_TRUE(server.Register());
    LauncherRecorder dock(Address());
    ASSERT_TRUE(dock.Listen());
    qputenv("FAKE_ENCODER_LINES", StandInLines(kHeaderDuration, Seconds(1, 10)).toUtf8());
    TfrmMain &form = window->Form();
    const QString outputs = window->Folder() + QStringLiteral("/sorties");
    ASSERT_TRUE(QDir().mkpath(outputs));
    form.sdOutputInitialDir = outputs;
    const QString second = window->Folder() + QStringLiteral("/port.avi");
    ASSERT_TRUE(QFile::copy(window->Input(), second));
    // One video after the other, so that each one's own share shows in turn; videos at once are
    // the queue's tests' matter.
    form.Queue.SetMostAtOnce(1);
    form.ChooseInputs({ window->Input(), second });
    WorkElsewhere();
    ASSERT_FALSE(HasFatalFailure());

    QStringList statuses;
    QList<int> bar;
    QTimer reader;
    reader.setInterval(10);
    QObject::connect(&reader, &QTimer::timeout, [&] {
        if (!form.Queue.Job().IsActive())
            return;
        const QString status = MainUi(form).lbStatus->text();
        if (statuses.isEmpty() || statuses.back() != status)
            statuses << status;
        bar << MainUi(form).ProgressBar->value();
        EXPECT_EQ(MainUi(form).ProgressBar->maximum(), TBatchRun::kBarSteps);
    });
    EncoderWatchdog watchdog(std::chrono::seconds(30));
    reader.start();
    ASSERT_TRUE(ClickConvertAndWait(form));
    reader.stop();
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(MainUi(form).lbStatus->text(), QStringLiteral("Terminé. 2 vidéos converties."));
    std::printf("shown: %s\n", qPrintable(statuses.join(QStringLiteral(" | "))));
    const auto shown = [&](const QString &text) {
        return std::any_of(statuses.begin(), statuses.end(),
                           [&](const QString &s) { return s.startsWith(text); });
    };
    // Each video's own share, and the order of the videos.
    EXPECT_TRUE(shown(QStringLiteral("Vidéo 1/2 · entrée.avi · 50 %")));
    EXPECT_TRUE(shown(QStringLiteral("Vidéo 2/2 · port.avi · 50 %")));
    ASSERT_FALSE(bar.isEmpty());
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end())) << "the bar went back";
    // The two inputs weigh the same: halfway through the first is a quarter of the bar.
    EXPECT_TRUE(bar.contains(250));
    EXPECT_TRUE(bar.contains(750));

    ASSERT_TRUE(WaitUntil([&] { return dock.Ended(); }, 10000));
    ASSERT_GE(dock.updates.size(), 3);
    double previous = 0, highest = 0;
    for (int i = 0; i + 1 < dock.updates.size(); ++i) {
        EXPECT_GE(dock.updates[i].Progress(), previous) << i;
        previous = dock.updates[i].Progress();
        highest = std::max(highest, previous);
    }
    EXPECT_LT(dock.updates.front().Progress(), 0.5);
    EXPECT_GT(highest, 0.5) << "the launcher showed the first video only";

    ASSERT_TRUE(RoundTripToNotifications());
    ASSERT_EQ(server.calls.size(), 1);
    EXPECT_EQ(server.calls[0].summary, QStringLiteral("Conversion terminée"));
    EXPECT_EQ(server.calls[0].body, QStringLiteral("2 vidéos converties"));
    EXPECT_EQ(server.calls[0].actions,
              (QStringList { QStringLiteral("view"), QStringLiteral("Voir la vidéo") }));
}

} // namespace

#include "tst_window_bus.moc"
