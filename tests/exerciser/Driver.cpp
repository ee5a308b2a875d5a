#include "Driver.h"
#include "MainUi.h"
#include "OptionsUi.h"

#include "ChildProcess.h"
#include "Disk.h"
#include "ProcessTable.h"
#include "UAbout.h"
#include "UBatchRules.h"
#include "UMain.h"
#include "UOptions.h"
#include "UOutputFile.h"
#include "Watchdog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QWindow>

#include <cstdio>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A window's answer must come within this time while the program waits on something.
const int kAnswerLimitMs = 100;
// A close during a job ends the job first: the encoder is asked to finish (then terminated and
// killed, after TConversionJob::kAskMs and kTerminateMs), its file may be probed (at most
// kProbeMs), then the window closes. Past this bound the closing is stuck.
const int kCloseBoundMs
    = TConversionJob::kAskMs + TConversionJob::kTerminateMs + TConversionJob::kProbeMs + 7000;
// The window's question before it closes during a job.
const QString kCloseQuestion
    = QStringLiteral("Une conversion est en cours. L'arrêter et quitter ?");

// Input the driver is handing to the windows now. Qt delivers it with event processing of its
// own, in which the next action's timer may fire; an action must not start in there, halfway
// through another, unless a modal window opened (the user acts in it).
int g_delivering = 0;

struct TDelivering
{
    TDelivering() { ++g_delivering; }
    ~TDelivering() { --g_delivering; }
    TDelivering(const TDelivering &) = delete;
    TDelivering &operator=(const TDelivering &) = delete;
};

QWindow *WindowOf(QWidget *widget)
{
    return widget ? widget->window()->windowHandle() : nullptr;
}

// A press and release at the widget's centre, through the window system: a window under a
// modal dialog gets nothing, a disabled widget does nothing.
void Click(QWidget *widget)
{
    QWindow *window = WindowOf(widget);
    if (!window || !widget->isVisible())
        return;
    const TDelivering delivering;
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      widget->mapTo(widget->window(), widget->rect().center()));
}

void PressKey(QWindow *window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const TDelivering delivering;
    if (window)
        QTest::keyClick(window, key, modifiers);
}

// Typed letter by letter to the window's focused widget.
void TypeText(QWindow *window, const QString &text)
{
    const TDelivering delivering;
    for (const QChar c : text) {
        const int key = c.unicode() < 128 ? c.toUpper().unicode() : 0;
        qt_handleKeyEvent(window, QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        qt_handleKeyEvent(window, QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QCoreApplication::processEvents();
    }
}

// The window that takes the keys now: an open list, a modal dialog, or the main window.
QWindow *KeyWindow()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        return WindowOf(popup);
    if (QWidget *modal = QApplication::activeModalWidget())
        return WindowOf(modal);
    return frmMain ? WindowOf(frmMain) : nullptr;
}

} // namespace

TDriver::TDriver(const TWorld &world, const QList<TAction> &actions, TRunReport *report,
                 QObject *parent)
    : QObject(parent)
    , m_world(world)
    , m_actions(actions)
    , m_report(report)
    , m_tick(new QTimer(this))
    , m_monitor(new QTimer(this))
    , m_watchdog(new TWatchdog(kAnswerLimitMs, this))
{
    m_clock.start();
    m_tick->setSingleShot(true);
    connect(m_tick, &QTimer::timeout, this, [this] {
        if (g_delivering > 0 && !QApplication::activeModalWidget() && !AnyBoxOpen()) {
            m_tick->start(10);
            return;
        }
        m_finishing ? Finish() : Tick();
    });
    m_monitor->setInterval(15);
    connect(m_monitor, &QTimer::timeout, this, [this] { Monitor(); });
    m_monitor->start();
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        // The window reports a job before it closes: one still awaited never ended for the user.
        if (m_pending)
            Fail(QStringLiteral("job-report"),
                 QStringLiteral("the program quits and the job writing %1 never reported")
                     .arg(m_pending->output));
        m_watchdog->Stop();
        m_report->pings = m_watchdog->Pings();
        m_report->maxWaitMs = m_watchdog->MaxWaitMs();
        m_report->lateButRunnable = m_watchdog->LateButRunnable();
    });
    m_watchdog->Start();
    // A box may open while the windows are made, before the main window exists.
    QTimer::singleShot(50, this, [this] { WaitForMainWindow(); });
}

TDriver::~TDriver()
{
    m_watchdog->Stop();
    StopSecondCopies(true);
}

void TDriver::Log(const QString &text) const
{
    std::printf("%7.3f %s\n", m_clock.elapsed() / 1000.0, text.toUtf8().constData());
    std::fflush(stdout);
}

void TDriver::Watch(QWidget *window)
{
    if (window != frmMain)
        return;
    // The file dialogs answer what the action chose.
    frmMain->ExecuteDialog = [this](QFileDialog &dialog) {
        Log(QStringLiteral("  dialog %1 answers \"%2\"")
                .arg(dialog.objectName(), m_dialogAnswer.join(QStringLiteral("\", \""))));
        m_dialogPending = false;
        return m_dialogAnswer;
    };
    MainUi(*frmMain).edtInput->installEventFilter(this);
    connect(frmMain, &TfrmMain::JobReported, this, &TDriver::OnJobReported);
    connect(&frmMain->Queue.Job(), &TConversionJob::ProgressChanged, this, [this] {
        if (m_progressSeen)
            return;
        m_progressSeen = true;
        if (m_armedStop) {
            const QString how = m_armedStop->first;
            const int afterMs = m_armedStop->second;
            m_armedStop.reset();
            const int job = m_jobsBegun;
            QTimer::singleShot(afterMs, this,
                               [this, how, job, afterMs] { StopJob(how, job, afterMs); });
        }
    });
    for (QLineEdit *edit : { MainUi(*frmMain).edtInput, MainUi(*frmMain).edtOutput })
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (frmMain && !frmMain->Queue.Job().IsActive())
                m_afterJob = false;
        });
}

// The job begins when the window locks its controls and ends when it unlocks them.
bool TDriver::eventFilter(QObject *watched, QEvent *event)
{
    if (frmMain && watched == MainUi(*frmMain).edtInput && event->type() == QEvent::EnabledChange) {
        if (!MainUi(*frmMain).edtInput->isEnabled()) {
            ++m_jobsBegun;
            ++m_report->jobs;
            m_interfered = false;
            m_progressSeen = false;
            m_armedStop.reset();
        } else {
            m_afterJob = true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TDriver::WaitForMainWindow()
{
    // A box of the start-up (a store that cannot be read) is answered first, as the user must.
    if (!frmMain || !frmMain->isVisible() || AnyBoxOpen()) {
        if (AnyBoxOpen())
            PressKey(KeyWindow(), Qt::Key_Return);
        QTimer::singleShot(200, this, [this] { WaitForMainWindow(); });
        return;
    }
    m_started = true;
    CheckAll(QStringLiteral("at start"));
    m_tick->start(m_actions.isEmpty() ? 0 : m_actions.first().delayMs);
}

void TDriver::Tick()
{
    if (!frmMain)
        return;
    CheckAll(QStringLiteral("before action %1").arg(m_next + 1));
    if (m_next >= m_actions.size()) {
        m_finishing = true;
        Finish();
        return;
    }
    const int index = m_next++;
    const TAction action = m_actions[index];
    // The next action comes at its time, also while this one waits (a job, a modal dialog).
    if (m_next < m_actions.size())
        m_tick->start(m_actions[m_next].delayMs);
    else
        m_tick->start(1500);
    const int outer = m_current;
    m_current = index;
    m_watchdog->SetAction(index + 1);
    Log(QStringLiteral("ACTION %1 %2").arg(index + 1).arg(ActionText(action)));
    m_report->actionsDone = std::max(m_report->actionsDone, index + 1);
    if (frmMain && frmMain->Queue.Job().IsActive() && action.verb != QLatin1String("wait")
        && action.verb != QLatin1String("copy") && action.verb != QLatin1String("tools")
        && action.verb != QLatin1String("drop")
        && action.verb != QLatin1String("disk") // its own rule (CheckDiskFullEnd)
        && action.verb != QLatin1String("stop") // counts when it acts
        && !(action.verb == QLatin1String("kill") && action.args.value(0) == "player"))
        m_interfered = true;
    Perform(action);
    m_current = outer;
    if (frmMain)
        CheckAll(QStringLiteral("after action %1").arg(index + 1));
}

QString TDriver::Resolve(const QString &key) const
{
    if (key == QLatin1String("clear"))
        return QString();
    if (key == QLatin1String("out-same"))
        return frmMain ? MainUi(*frmMain).edtInput->text() : QString();
    return m_world.paths.value(key);
}

QStringList TDriver::ResolveMany(const QString &key) const
{
    if (key == QLatin1String("many"))
        return { m_world.paths["short"], m_world.paths["mute"], m_world.paths["odd"] };
    if (key == QLatin1String("many-missing"))
        return { m_world.paths["short"], m_world.paths["mute"], m_world.paths["missing"] };
    return { Resolve(key) };
}

void TDriver::Perform(const TAction &action)
{
    const QString verb = action.verb;
    const QString a0 = action.args.value(0);
    const QString a1 = action.args.value(1);
    if (verb == QLatin1String("type")) {
        Type(a0 == QLatin1String("in") ? static_cast<QWidget *>(MainUi(*frmMain).edtInput)
                                       : MainUi(*frmMain).edtOutput,
             Resolve(a1));
    } else if (verb == QLatin1String("choose")) {
        Choose(a0 == QLatin1String("in"),
               a1 == QLatin1String("cancel") ? QStringList() : ResolveMany(a1));
    } else if (verb == QLatin1String("drop")) {
        Drop(a0);
    } else if (verb == QLatin1String("click")) {
        if (a0 == QLatin1String("convert"))
            ClickConvert();
        else if (a0 == QLatin1String("show"))
            Click(MainUi(*frmMain).btnShow);
        else if (a0 == QLatin1String("options"))
            Click(MainUi(*frmMain).btnOptions);
        else if (a0 == QLatin1String("about"))
            Click(MainUi(*frmMain).btnAbout);
        else if (a0 == QLatin1String("quit"))
            Click(MainUi(*frmMain).btnQuit); // as the title bar's button (CloseMain)
    } else if (verb == QLatin1String("close")) {
        if (a0 == QLatin1String("main"))
            CloseMain();
        else
            CloseTop();
    } else if (verb == QLatin1String("stop")) {
        ArmStop(a0, a1.toInt());
    } else if (verb == QLatin1String("combo")) {
        Combo(a0, a1.toInt());
    } else if (verb == QLatin1String("spin")) {
        Spin(a0, a1);
    } else if (verb == QLatin1String("size")) {
        MaxSize(a0, a1);
    } else if (verb == QLatin1String("button")) {
        OptionsButton(a0);
    } else if (verb == QLatin1String("key")) {
        Key(a0);
    } else if (verb == QLatin1String("kill")) {
        KillTool(a0);
    } else if (verb == QLatin1String("outdir")) {
        if (a0 == QLatin1String("remove")) {
            QDir(m_world.outDir).removeRecursively();
            if (m_pending && m_pending->output.startsWith(m_world.outDir + QLatin1Char('/')))
                m_pending->folderRemoved = true;
        } else {
            QDir().mkpath(m_world.outDir);
        }
    } else if (verb == QLatin1String("copy")) {
        StartSecondCopy(std::max(100, a0.toInt()));
    } else if (verb == QLatin1String("tools")) {
        StartToolSession(std::max(100, a0.toInt()));
    } else if (verb == QLatin1String("disk")) {
        if (a0 == QLatin1String("fill"))
            FillTheDisk(std::max(0, a1.toInt()));
        else
            EmptyTheDisk(QStringLiteral("by the action"));
    }
}

void TDriver::Type(QWidget *edit, const QString &text)
{
    QWindow *window = WindowOf(edit);
    // A click on a window that lost the activation to a closed dialog activates it again, as
    // the window manager does; the offscreen platform leaves that to the caller.
    if (window && !QApplication::activeModalWidget() && !QApplication::activePopupWidget()
        && !edit->window()->isActiveWindow()) {
        window->requestActivate();
        const TDelivering delivering;
        if (!QTest::qWaitForWindowActive(window, 500))
            Log(QStringLiteral("  the main window did not become active"));
    }
    Click(edit); // takes the focus, unless the window is blocked or the edit disabled
    if (QApplication::activeModalWidget() || !edit->hasFocus()) {
        Log(QStringLiteral("  the edit did not take the focus"));
        return; // the keys would go elsewhere, where the user did not mean them
    }
    PressKey(window, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        PressKey(window, Qt::Key_Backspace);
    else
        TypeText(window, text);
}

void TDriver::Choose(bool input, const QStringList &answer)
{
    m_dialogAnswer = answer.size() == 1 && answer.front().isEmpty() ? QStringList() : answer;
    m_dialogPending = true;
    const bool batchBefore = frmMain->HoldsBatch();
    Click(input ? MainUi(*frmMain).btnInput : MainUi(*frmMain).btnOutput);
    const bool ran = !m_dialogPending;
    m_dialogPending = false;
    if (!ran || !frmMain || m_dialogAnswer.isEmpty())
        return;
    // Choosing a video sets it and proposes an output; choosing an output sets it. Several
    // videos are a batch: the input names them, the output is a folder.
    QLineEdit *edit = input ? MainUi(*frmMain).edtInput : MainUi(*frmMain).edtOutput;
    const QString expected = input ? BatchInputText(m_dialogAnswer) : m_dialogAnswer.front();
    if (edit->text() != expected)
        Fail(QStringLiteral("dialog"),
             QStringLiteral("the %1 edit reads \"%2\" after the dialog chose \"%3\"")
                 .arg(input ? "input" : "output", edit->text(), m_dialogAnswer.join(", ")));
    if (input && MainUi(*frmMain).edtOutput->text().isEmpty())
        Fail(QStringLiteral("dialog"),
             QStringLiteral("no output proposed for ") + m_dialogAnswer.join(", "));
    if (input && frmMain->HoldsBatch() != (m_dialogAnswer.size() > 1))
        Fail(QStringLiteral("dialog"),
             QStringLiteral("%1 chosen, and the window %2 a batch")
                 .arg(m_dialogAnswer.size())
                 .arg(frmMain->HoldsBatch() ? "holds" : "does not hold"));
    if (!input && frmMain->HoldsBatch() != batchBefore)
        Fail(QStringLiteral("dialog"), QStringLiteral("choosing an output changed the batch"));
    // The same videos chosen again may be converted again.
    if (frmMain->HoldsBatch())
        m_afterJob = false;
}

void TDriver::Drop(const QString &what)
{
    if (QApplication::activeModalWidget() || !frmMain->isVisible())
        return; // the window system gives a blocked window no drop
    QList<QUrl> urls;
    QStringList paths;
    bool allFiles = true;
    if (what == QLatin1String("remote")) {
        urls << QUrl(QStringLiteral("https://example.org/video.mp4"));
        allFiles = false;
    } else {
        paths = ResolveMany(what);
        for (const QString &path : paths) {
            urls << QUrl::fromLocalFile(path);
            allFiles = allFiles && QFileInfo(path).isFile();
        }
    }
    const bool idle = !frmMain->IsBusy();
    const bool expected = idle && allFiles;
    const QString inputBefore = MainUi(*frmMain).edtInput->text();
    const QString outputBefore = MainUi(*frmMain).edtOutput->text();

    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at(5, frmMain->height() - 5);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frmMain, &enter);
    bool accepted = false;
    if (enter.isAccepted()) {
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frmMain, &move);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frmMain, &drop);
        accepted = drop.isAccepted();
    } else {
        QDragLeaveEvent leave;
        QApplication::sendEvent(frmMain, &leave);
    }
    if (!frmMain)
        return;
    const bool changed = MainUi(*frmMain).edtInput->text() != inputBefore
        || MainUi(*frmMain).edtOutput->text() != outputBefore;
    if (expected
        && (!accepted || MainUi(*frmMain).edtInput->text() != BatchInputText(paths)
            || frmMain->HoldsBatch() != (paths.size() > 1)
            || (paths.size() > 1 && frmMain->BatchInputs() != paths)))
        Fail(QStringLiteral("drop"),
             QStringLiteral("local files dropped on the idle window were not taken: ")
                 + paths.join(", "));
    if (expected && frmMain->HoldsBatch())
        m_afterJob = false;
    if (!expected && (accepted || changed))
        Fail(QStringLiteral("drop"),
             QStringLiteral("a drop that must be refused (%1, job %2) was taken")
                 .arg(what, idle ? "idle" : "running"));
}

// From the idle window the click starts a job and returns at once (its end is checked when the
// window reports it), or is refused with a box; on the running face it is a stop.
void TDriver::ClickConvert()
{
    const bool fromIdle = !frmMain->Queue.Job().IsActive() && !QApplication::activeModalWidget()
        && MainUi(*frmMain).btnConvert->isEnabled();
    if (fromIdle)
        m_pending = Predict();
    Click(MainUi(*frmMain).btnConvert);
    if (!frmMain || !fromIdle || !m_pending || frmMain->Queue.Job().IsActive())
        return;
    // No job runs and none reported: the checks or the output's folder refused it.
    const Prediction refused = *m_pending;
    m_pending.reset();
    if (refused.batch)
        CheckBatchAfterJob(refused, QStringLiteral("refused"),
                           QStringLiteral("after a refused or cancelled batch"));
    else
        CheckOutputAfterJob(refused, QStringLiteral("refused"),
                            QStringLiteral("after a refused job"));
}

// A stop once the job has shown progress, afterMs later: a click on the stop button or a close
// of the window.
void TDriver::ArmStop(const QString &how, int afterMs)
{
    if (!frmMain->Queue.Job().IsActive()) {
        Log(QStringLiteral("  no job to stop"));
        return;
    }
    if (!m_progressSeen) {
        Log(QStringLiteral("  stop armed for %1 ms after the first progress").arg(afterMs));
        m_armedStop = std::make_pair(how, afterMs);
        return;
    }
    const int job = m_jobsBegun;
    QTimer::singleShot(afterMs, this, [this, how, job, afterMs] { StopJob(how, job, afterMs); });
}

void TDriver::StopJob(const QString &how, int job, int afterMs)
{
    if (!frmMain || job != m_jobsBegun || !frmMain->Queue.Job().IsActive()) {
        Log(QStringLiteral("  the job ended before its stop"));
        return;
    }
    Log(QStringLiteral("  stop by %1, %2 ms after the first progress, %3")
            .arg(how)
            .arg(afterMs)
            .arg(MainUi(*frmMain).lbStatus->text()));
    m_interfered = true;
    ++m_report->stops;
    if (how == QLatin1String("close"))
        CloseMain();
    else
        Click(MainUi(*frmMain).btnConvert);
    if (frmMain)
        CheckAll(QStringLiteral("after the stop"));
}

void TDriver::OnJobReported(const QString &errorText)
{
    if (!m_pending)
        return;
    const Prediction prediction = *m_pending;
    m_pending.reset();
    Log(QStringLiteral("  job reported: \"%1\"").arg(QString(errorText).replace('\n', " | ")));
    ++m_report->jobsReported;
    ++(prediction.format == QLatin1String("MP4")        ? m_report->mp4
           : prediction.format == QLatin1String("WEBM") ? m_report->webm
                                                        : m_report->flv);
    m_watchdog->EnterOwnWork();
    const QString when = frmMain->IsBusy() ? QStringLiteral("at the close during a job")
                                           : QStringLiteral("after the job's report");
    if (prediction.batch)
        CheckBatchAfterJob(prediction, errorText, when);
    else
        CheckOutputAfterJob(prediction, errorText, when);
    CheckJobEnd(prediction, errorText);
    if (m_diskFilled)
        EmptyTheDisk(QStringLiteral("at the job's end"));
    m_watchdog->LeaveOwnWork();
}

void TDriver::OptionsButton(const QString &which)
{
    if (which == QLatin1String("about-ok")) {
        if (frmAbout && frmAbout->isVisible())
            Click(frmAbout->sButton1);
        return;
    }
    if (!frmOptions || !frmOptions->isVisible())
        return;
    const TOptionsUi options = OptionsUi(*frmOptions);
    if (which == QLatin1String("exact")) {
        Click(options.chkExactSize);
        return;
    }
    if (which == QLatin1String("bitrate") || which == QLatin1String("maxsize")
        || which == QLatin1String("quality")) {
        Click(which == QLatin1String("bitrate")       ? options.rbBitRate
                  : which == QLatin1String("maxsize") ? options.rbMaxSize
                                                      : options.rbQuality);
        return;
    }
    QPushButton *button = which == QLatin1String("ok") ? options.btnOk
        : which == QLatin1String("cancel")             ? options.btnCancel
                                                       : options.btnDefault;
    Click(button);
    if (which == QLatin1String("ok") && frmOptions && !frmOptions->isVisible()
        && frmOptions->result() == QDialog::Accepted) {
        const TConversionSettings s = frmOptions->ConversionSettings();
        TSavedSettings saved;
        saved.frameRate = s.FrameRate;
        saved.soundRate = s.SoundRate;
        saved.bitRate = s.BitRate;
        saved.format = FormatStoreText(s.Format);
        saved.width = s.Width;
        saved.height = s.Height;
        saved.exactSize = s.ExactSize;
        saved.rateMode = RateModeStoreText(s.RateMode);
        saved.maxSizeMB = s.MaxSizeMB;
        m_report->saved = saved;
        // The size stored is the one the box shows, also after a text that was no size.
        if (options.cbxMaxSize->currentText() != QString::number(s.MaxSizeMB))
            Fail(QStringLiteral("options"),
                 QStringLiteral("after OK the size box shows \"%1\" and %2 Mo was saved")
                     .arg(options.cbxMaxSize->currentText())
                     .arg(s.MaxSizeMB),
                 PicturePath());
        // The level is stored whatever the mode, for when the user comes back to it.
        const QString level = QualityStoreText(s.Quality);
        if (!m_world.StoreBytes()
                 .value_or(QByteArray())
                 .contains("\n\"Quality\"=\"" + level.toLatin1() + "\"\n"))
            Fail(QStringLiteral("options"),
                 QStringLiteral("after OK the level %1 is not in the store").arg(level),
                 PicturePath());
        CheckStore(QStringLiteral("after OK"));
    }
}

void TDriver::Combo(const QString &name, int steps)
{
    if (!frmOptions || !frmOptions->isVisible())
        return;
    auto *combo = frmOptions->findChild<QComboBox *>(QStringLiteral("cbx") + name);
    if (!combo)
        return;
    Click(combo); // opens its list, unless a box is over the dialog
    // A click in a list that takes typing puts the cursor there; the key opens the list.
    if (combo->isEditable() && !QApplication::activePopupWidget() && combo->hasFocus())
        PressKey(KeyWindow(), Qt::Key_F4);
    if (!QApplication::activePopupWidget())
        return;
    for (int i = 0; i < std::abs(steps); ++i)
        PressKey(KeyWindow(), steps > 0 ? Qt::Key_Down : Qt::Key_Up);
    PressKey(KeyWindow(), Qt::Key_Return);
}

void TDriver::Spin(const QString &name, const QString &text)
{
    if (!frmOptions || !frmOptions->isVisible())
        return;
    auto *spin = frmOptions->findChild<QAbstractSpinBox *>(QStringLiteral("sp") + name);
    if (!spin)
        return;
    Click(spin);
    if (QApplication::activeModalWidget() != frmOptions || !spin->hasFocus())
        return;
    QWindow *window = WindowOf(frmOptions);
    PressKey(window, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        PressKey(window, Qt::Key_Backspace);
    else
        TypeText(window, text);
}

void TDriver::MaxSize(const QString &text, const QString &then)
{
    if (!frmOptions || !frmOptions->isVisible())
        return;
    QComboBox *box = OptionsUi(*frmOptions).cbxMaxSize;
    Click(box); // nothing when the box is disabled or a box is over the dialog
    if (QApplication::activeModalWidget() != frmOptions || !box->hasFocus())
        return;
    QWindow *window = WindowOf(frmOptions);
    PressKey(window, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        PressKey(window, Qt::Key_Backspace);
    else
        TypeText(window, text);
    // Leaving the box, or Enter, puts a size back in place of a text that is none.
    if (then == QLatin1String("tab"))
        PressKey(window, Qt::Key_Tab);
    else if (then == QLatin1String("enter"))
        PressKey(window, Qt::Key_Return);
}

void TDriver::Key(const QString &which)
{
    // A question's Non, as its button's click.
    if (which == QLatin1String("no")) {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            if (QAbstractButton *no = box->button(QMessageBox::No))
                Click(no);
        return;
    }
    const Qt::Key key = which == QLatin1String("enter") ? Qt::Key_Return
        : which == QLatin1String("esc")                 ? Qt::Key_Escape
                                                        : Qt::Key_Tab;
    PressKey(KeyWindow(), key);
}

// As the title bar's button: refused under a modal dialog; during a job the window asks first
// (FollowCloseQuestion), and on Oui it stops the job and closes once the job has ended.
void TDriver::CloseMain()
{
    if (QWindow *window = WindowOf(frmMain))
        window->close();
}

void TDriver::FollowCloseQuestion(QMessageBox *box)
{
    if (box->text() != kCloseQuestion)
        return;
    connect(box, &QDialog::finished, this, [this](int result) {
        const bool yes = result == QMessageBox::Yes;
        Log(QStringLiteral("  the close question is answered %1").arg(yes ? "Oui" : "Non"));
        // Non keeps the job and the window: nothing is closing.
        if (yes && frmMain && frmMain->Queue.IsActive() && !m_closeAsked.isValid())
            m_closeAsked.start();
    });
}

void TDriver::CloseTop()
{
    if (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
        return;
    }
    if (QWidget *modal = QApplication::activeModalWidget())
        if (QWindow *window = WindowOf(modal))
            window->close();
}

void TDriver::KillTool(const QString &which)
{
    const std::vector<ProcessEntry> table = ScanProcesses();
    const std::vector<pid_t> pids = which == QLatin1String("encoder")
        ? ChildrenNamed(table, QStringLiteral("KWConvert.exe"))
        : NamedWithArgument(table, QStringLiteral("KWPlay.exe"), m_world.root);
    for (pid_t pid : pids) {
        Log(QStringLiteral("  SIGKILL to %1 %2").arg(which).arg(pid));
        ::kill(pid, SIGKILL);
    }
}

void TDriver::StartSecondCopy(int lifeMs)
{
    // Its errors go to the run's log with the exerciser's own.
    SpawnOptions options;
    options.showErrors = true;
    const pid_t pid = Spawn({ MOVARIN_PROGRAM }, options);
    if (pid < 0)
        return;
    Copy copy;
    copy.pid = pid;
    copy.lifeMs = lifeMs;
    copy.age.start();
    m_copies.push_back(copy);
    ++m_report->secondCopies;
    Log(QStringLiteral("  second copy %1 for %2 ms").arg(pid).arg(lifeMs));
}

void TDriver::StartToolSession(int lifeMs)
{
    Session session;
    session.tools = std::make_unique<TToolSession>();
    session.lifeMs = lifeMs;
    session.age.start();
    // As a copy starts: its folder, what gone copies left; then a tool written out, as its
    // window does once it reads an input.
    try {
        session.tools->Locate();
        session.tools->ClearLeftovers();
        session.tools->ExtractProber();
    } catch (const std::exception &error) {
        Fail(QStringLiteral("tool-session"),
             QStringLiteral("another copy's tool session could not start: %1")
                 .arg(QString::fromUtf8(error.what())),
             PicturePath());
        return;
    }
    Log(QStringLiteral("  tool session %1 for %2 ms").arg(session.tools->Folder()).arg(lifeMs));
    m_sessions.push_back(std::move(session));
    ++m_report->toolSessions;
}

// As that copy closes: its tools stopped, its files and folder removed.
void TDriver::EndToolSessions(bool now)
{
    for (auto it = m_sessions.begin(); it != m_sessions.end();) {
        if (!now && it->age.elapsed() < it->lifeMs) {
            ++it;
            continue;
        }
        it->tools->StopStrays();
        it->tools->DeleteToolFiles();
        Log(QStringLiteral("  tool session %1 closed").arg(it->tools->Folder()));
        it = m_sessions.erase(it);
    }
}

// SIGTERM at the end of its life, SIGKILL after a grace; reaped without waiting.
void TDriver::StopSecondCopies(bool now)
{
    for (auto it = m_copies.begin(); it != m_copies.end();) {
        int status = 0;
        if (waitpid(it->pid, &status, WNOHANG) == it->pid) {
            it = m_copies.erase(it);
            continue;
        }
        if ((now || it->age.elapsed() >= it->lifeMs) && !it->terminated) {
            ::kill(it->pid, SIGTERM);
            it->terminated = true;
        } else if (it->terminated && it->age.elapsed() >= it->lifeMs + 1500) {
            ::kill(it->pid, SIGKILL);
        }
        if (now) {
            for (int i = 0; i < 300 && waitpid(it->pid, &status, WNOHANG) != it->pid; ++i) {
                if (i == 100)
                    ::kill(it->pid, SIGKILL);
                usleep(10000);
            }
            it = m_copies.erase(it);
            continue;
        }
        ++it;
    }
}

// After the last action: the second copies go, the dialogs and boxes are closed with Esc, then
// the main window is closed by its title bar.
void TDriver::Finish()
{
    if (!frmMain)
        return;
    // The next step comes at its time, also when the closing opens a box and waits in it.
    m_tick->start(100);
    StopSecondCopies(false);
    EndToolSessions(true);
    for (Copy &copy : m_copies)
        if (!copy.terminated)
            copy.lifeMs = 0;
    // A close during a job waits for the job's end (Monitor bounds it).
    if (frmMain->IsBusy() && m_closeAsked.isValid())
        return;
    ++m_finishSteps;
    if (m_finishSteps > 80)
        Fail(QStringLiteral("stuck"),
             QStringLiteral("the dialogs and boxes could not all be closed with Esc"),
             PicturePath());
    CheckBoxes();
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (box && !QApplication::activePopupWidget() && box->text() == kCloseQuestion
        && box->button(QMessageBox::Yes)) {
        // The end closes the program: the question before closing during a job gets its Oui.
        Click(box->button(QMessageBox::Yes));
    } else if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) {
        PressKey(KeyWindow(), Qt::Key_Escape);
    } else if (m_copies.empty() && frmMain->isVisible()) {
        Log(QStringLiteral("ACTION end: close the main window"));
        m_interfered = true; // a job still running is stopped by the closing
        CloseMain();
    }
}

void TDriver::FillTheDisk(int slackKB)
{
    if (!m_world.diskProblem.isEmpty()) {
        Log(QStringLiteral("  the disk does not fill: no disk of its own (%1)")
                .arg(m_world.diskProblem));
        ++m_report->diskFillsSkipped;
        return;
    }
    m_watchdog->EnterOwnWork();
    QString error;
    const qint64 left = FillDisk(m_world.fillerPath, qint64(slackKB) * 1024, &error);
    m_watchdog->LeaveOwnWork();
    if (left < 0)
        Fail(QStringLiteral("disk"),
             QStringLiteral("the world's disk could not be filled: ") + error);
    m_diskFilled = true;
    ++m_report->diskFills;
    if (m_pending)
        m_pending->diskFull = true;
    Log(QStringLiteral("  the disk is full: %1 bytes left, %2")
            .arg(left)
            .arg(m_pending ? QStringLiteral("while the job writing %1 runs").arg(m_pending->output)
                           : QStringLiteral("no job runs")));
}

void TDriver::EmptyTheDisk(const QString &when)
{
    if (!m_diskFilled)
        return;
    if (!QFile::remove(m_world.fillerPath))
        Fail(QStringLiteral("disk"), QStringLiteral("the file that fills the disk cannot go"));
    m_diskFilled = false;
    Log(QStringLiteral("  the disk is emptied %1: %2 bytes free")
            .arg(when)
            .arg(FreeBytes(m_world.diskDir)));
}

bool TDriver::OnTheDisk(const QString &path) const
{
    return m_world.diskProblem.isEmpty()
        && QFileInfo(path).absoluteFilePath().startsWith(m_world.diskDir + QLatin1Char('/'));
}

void TDriver::Monitor()
{
    if (frmMain && m_closeAsked.isValid() && m_closeAsked.elapsed() > kCloseBoundMs
        && frmMain->isVisible())
        Fail(QStringLiteral("close"),
             QStringLiteral("the window asked to close during a job is still open after %1 s "
                            "(job %2)")
                 .arg(m_closeAsked.elapsed() / 1000)
                 .arg(frmMain->Queue.Job().IsActive() ? "active" : "ended"),
             PicturePath());
    StopSecondCopies(false);
    EndToolSessions(false);
    CheckBoxes();
    CheckResponsiveness();
}
