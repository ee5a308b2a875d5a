#pragma once

#include "UConversionJob.h"
#include "UDesktopBus.h"
#include "UJobRules.h"
#include "UProgress.h"
#include "ui_UMain.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

// What the main window asks of the rest of the program. The start-up block fills it in; each
// default stands alone (design settings, nothing to open, no splash).
struct TMainWindowLinks
{
    std::function<TConversionSettings()> ConversionSettings = [] { return TConversionSettings(); };
    std::function<void()> OpenOptions = [] {};
    std::function<void()> OpenAbout = [] {};
    std::function<void()> HideSplash = [] {};
};

// The program's working window: the two paths, the conversion job, the preview and the tools.
class TfrmMain : public QWidget, public Ui::TfrmMain
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    // Tool file paths, fixed at creation.
    QString ConvertExe;
    QString PlayExe;
    QString PthreadDll;
    // The other windows, as the start-up block links them.
    TMainWindowLinks Links;
    // The conversion job: see UConversionJob.h for how it runs inside this window.
    TConversionJob Job;
    // True while the encoder runs; a stop request clears it.
    bool Converting() const { return Job.IsConverting(); }

    QFileDialog *odInput;
    QFileDialog *sdOutput;
    // The save dialog's initial folder as the store gave it (one trailing '/' dropped).
    QString sdOutputInitialDir;
    QTimer *TimerShow;
    QTimer *TimerInit;

    // Runs a file dialog and returns the chosen path, empty when cancelled. Tests replace it.
    std::function<QString(QFileDialog &)> ExecuteDialog;

    // The program ends without its usual close (the display went away): the job's encoder is
    // ended, its temporary output and the tool files are removed. Safe to call at any time.
    void AbandonRun();

    // Takes path as the video to convert and proposes its output, as choosing it in the open
    // dialog does.
    void ChooseInput(const QString &path);

    void UpdateButtons();
    void EnableControls(bool enabled);

    // Event handlers.
    void FormCreate();
    void FormActivate();
    void FormCloseQuery();
    void FormClose();
    void edtChange();
    void btnInputClick();
    void btnOutputClick();
    void btnConvertClick();
    void btnShowClick();
    void btnOptionsClick();
    void btnAboutClick();
    void btnQuitClick();
    void TimerShowTimer();
    void TimerInitTimer();

    // The line procedure the job hands to the captured runner: takes the line in; the window
    // shows the latest progress within about 50 ms (KeepAlive), not once per line.
    void OnEncoderLine(const QString &line);
    // A job's progress starts over: the size estimate from the input's size in KB, no length
    // known yet, the job's clock at zero. The widgets are left as they are.
    void BeginProgress(int sizeMaximum);
    // Puts the latest progress on screen: now, or only when it was last shown ~50 ms ago.
    void ShowProgress(bool now);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void SetConvertFace(bool running);
    void ReportJob();
    void NotifyInBackground();
    void RestoreIdle();
    void DeleteToolFiles();
    void KeepAlive();

    // The progress the window is to show, and when it last showed it.
    struct TProgressView
    {
        int maximum = 0; // the bar's
        int value = 0;
        int sizeMaximum = 0; // the size the status text compares the output with
        QString status;
        bool changed = false;
    };
    TProgressView m_progress;
    // Progress by time: the input's length from the encoder's header, the job's clock and its
    // estimate of the time left; the launcher's copy of the bar.
    std::optional<double> m_duration;
    QElapsedTimer m_jobClock;
    TTimeLeftEstimator m_timeLeft;
    TLauncherProgress m_launcher;
    // The player the show button started, and how long its window has been looked for.
    qint64 m_playerPid = 0;
    QElapsedTimer m_playerSearch;
    QElapsedTimer m_progressShown;

    bool m_centred = false;
};

extern TfrmMain *frmMain;
// The job's error text, emptied when the encoder is about to start.
extern QString JobError;
