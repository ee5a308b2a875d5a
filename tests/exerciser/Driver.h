#pragma once

// Drives the program's real windows in this process, as a user would, through the window
// system's mouse and key events (so that a modal dialog blocks the windows under it), and
// checks after every action what must always hold. The first broken rule ends the process with
// status 1 after printing "FAULT <kind>: <text>" and saving a picture of the window.

#include "Actions.h"
#include "Rules.h"
#include "UToolSession.h"
#include "World.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <sys/types.h>

class QMessageBox;
class QWidget;
class QWindow;
class TWatchdog;

// What one run saw, kept after the windows are gone.
struct TRunReport
{
    int actionsDone = 0;
    int jobs = 0; // conversions begun
    int jobsEndedWell = 0;
    int jobsReported = 0; // jobs whose encoder ran, by format
    int flv = 0, mp4 = 0, webm = 0;
    int stops = 0; // stops by a click or a close after the job's first progress
    int outputsChecked = 0; // job ends whose output path was checked
    int outputsProbed = 0; // of those, new files read to their end by the prober
    int boxes = 0;
    int secondCopies = 0;
    int toolSessions = 0; // other copies' starts in the exerciser's own process
    int diskFills = 0; // the output folder's disk filled by the exerciser
    int diskFillsSkipped = 0; // fills not made: the world has no disk of its own
    int diskJobs = 0; // job ends checked against the rule of a full disk
    int pings = 0;
    int maxWaitMs = 0;
    int lateButRunnable = 0;
    std::optional<TSavedSettings> saved; // the settings the last accepted OK saved
    QStringList givenUp; // inputs the user chose as an output: they may change
    QStringList qtWarnings;
};

// Called from the Qt message handler: warnings that tell of an exception, a leak or a broken
// assertion are faults.
void RecordQtMessage(const QString &text);

class TDriver : public QObject
{
public:
    TDriver(const TWorld &world, const QList<TAction> &actions, TRunReport *report,
            QObject *parent);
    ~TDriver() override;

    // Called by the start-up block with each window it makes.
    void Watch(QWidget *window);

    // The checks once the program's run has returned (the windows are gone).
    static void CheckAfterClose(const TWorld &world, TRunReport &report);

    [[noreturn]] static void Fail(const QString &kind, const QString &text,
                                  const QString &picturePath = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What a convert click from the idle window is expected to give, and what was at its
    // output path before.
    struct Prediction
    {
        bool endsWell = false;
        QString input;
        QString output;
        QString format;
        std::optional<QByteArray> earlierBytes; // the file at the output path; none: no file
        bool folderRemoved = false; // the exerciser removed the output folder meanwhile
        bool diskFull = false; // the world's disk was full at some moment from the click on
        // A batch: each video's output and the file there before (the output above is the
        // folder).
        bool batch = false;
        QStringList batchInputs, batchOutputs;
        QList<std::optional<QByteArray>> batchEarlier;
        int batchCount = 0;
    };

    void WaitForMainWindow();
    void Tick();
    void Perform(const TAction &action);
    void Finish();
    void Monitor();

    // Actions.
    void Type(QWidget *edit, const QString &text);
    void Choose(bool input, const QStringList &answer);
    void Drop(const QString &what);
    void ClickConvert();
    void OptionsButton(const QString &which);
    void Combo(const QString &name, int steps);
    void Spin(const QString &name, const QString &text);
    // Types text in the size box, then "tab" leaves it, "enter" presses Enter, "stay" neither.
    void MaxSize(const QString &text, const QString &then);
    void Key(const QString &which);
    void CloseTop();
    void CloseMain();
    void ArmStop(const QString &how, int afterMs);
    void StopJob(const QString &how, int job, int afterMs);
    void OnJobReported(const QString &errorText);
    void KillTool(const QString &which);
    void StartSecondCopy(int lifeMs);
    void StopSecondCopies(bool now);
    // Another copy's start in this process: a tool session that clears what gone copies left
    // and writes its tools out; it closes (stops its tools, removes its files) lifeMs later.
    void StartToolSession(int lifeMs);
    void EndToolSessions(bool now);
    // The disk of the output folder fills up to slackKB; the file that fills it goes by a later
    // action or at the end of the job that saw it.
    void FillTheDisk(int slackKB);
    void EmptyTheDisk(const QString &when);
    bool OnTheDisk(const QString &path) const;
    // The close question's answer: Oui starts the bound on the closing.
    void FollowCloseQuestion(QMessageBox *box);

    // Invariants.
    void CheckAll(const QString &when);
    void CheckBoxes();
    void CheckProcesses(const QString &when);
    void CheckInputs(const QString &when);
    void CheckFace(const QString &when);
    void CheckStore(const QString &when);
    void CheckOptions(const QString &when);
    void CheckTemporaries(const QString &when);
    void CheckToolFiles(const QString &when);
    void CheckResponsiveness();
    void CheckJobEnd(const Prediction &prediction, const QString &errorText);
    void CheckOutputAfterJob(const Prediction &prediction, const QString &errorText,
                             const QString &when);
    Prediction Predict();
    Prediction PredictBatch();
    void CheckBatchEnd(const Prediction &prediction, const QString &status);
    // A job that met a full disk, after its report (errorText empty: it ended well).
    void CheckDiskFullEnd(const Prediction &prediction, const QString &errorText,
                          const QString &when);

    QString Resolve(const QString &key) const;
    // The paths an action's key names: "many" three clips, "many-missing" two and a missing
    // file, any other key its one path.
    QStringList ResolveMany(const QString &key) const;
    void CheckBatchAfterJob(const Prediction &prediction, const QString &errorText,
                            const QString &when);
    QString PicturePath() const;
    bool AnyBoxOpen() const;
    void Log(const QString &text) const;

    const TWorld &m_world;
    const QList<TAction> m_actions;
    TRunReport *m_report;
    int m_next = 0;
    int m_current = -1;
    bool m_started = false;
    bool m_finishing = false;
    int m_finishSteps = 0;
    QTimer *m_tick;
    QTimer *m_monitor;
    TWatchdog *m_watchdog;
    QElapsedTimer m_clock;

    QList<QPointer<QMessageBox>> m_boxesSeen;
    QStringList m_boxTexts; // every box's text, in order
    QStringList m_dialogAnswer;
    bool m_dialogPending = false;

    // The job as the window shows it.
    bool m_afterJob = false; // the convert button waits for an edit since the last job
    int m_jobsBegun = 0;
    bool m_interfered = false; // this job was stopped, killed or robbed of its folder
    std::optional<Prediction> m_pending; // the job whose report is awaited
    bool m_progressSeen = false; // the job under way has shown progress
    // A stop waiting for the job's first progress: how ("click" or "close") and when after it.
    std::optional<std::pair<QString, int>> m_armedStop;
    // A close of the main window during a job that the user confirmed: it ends the job first.
    QElapsedTimer m_closeAsked;
    bool m_diskFilled = false; // the filling file is on the disk

    struct Copy
    {
        pid_t pid = 0;
        QElapsedTimer age;
        int lifeMs = 0;
        bool terminated = false;
    };
    std::vector<Copy> m_copies;

    struct Session
    {
        std::unique_ptr<TToolSession> tools;
        QElapsedTimer age;
        int lifeMs = 0;
    };
    std::vector<Session> m_sessions;
};
