#pragma once

#include "UBatchRun.h"
#include "UConversionQueue.h"
#include "UConversionSettings.h"
#include "UDesktopBus.h"
#include "UFormats.h"
#include "UInputReader.h"
#include "UJobChecks.h"
#include "UPreview.h"
#include "USampleRun.h"
#include "UToolSession.h"
#include "UVideoChoices.h"
#include "ui_UMain.h"

#include <QFileDialog>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

// What the window shows the video settings of: the video (a batch's first), as it was read, and
// the choices held for it.
struct TVideoRequest
{
    QString input;
    TInputProperties properties;
    TVideoChoices choices;
    bool batch = false; // the first of several videos: only its tracks count, by language
    QString convertExe; // takes the pictures beside the fields
};

// What the main window asks of the rest of the program. The start-up block fills it in; each
// default stands alone (design settings, nothing to open, no splash).
struct TMainWindowLinks
{
    std::function<TConversionSettings()> ConversionSettings = [] { return TConversionSettings(); };
    std::function<void()> OpenOptions = [] {};
    std::function<void()> OpenAbout = [] {};
    std::function<void()> HideSplash = [] {};
    // Asks the user for the video's choices: those made, none when the user cancelled.
    std::function<std::optional<TVideoChoices>(const TVideoRequest &)> OpenVideoSettings
        = [](const TVideoRequest &) { return std::optional<TVideoChoices>(); };
};

// A file dialog of the main window, made when it is first used: a file dialog takes longer to
// make than the rest of the window (its widgets, standard icons and folder model), and the
// start need not wait for it. Used as a pointer to the dialog.
class TFileDialogSlot
{
public:
    TFileDialogSlot(QWidget *owner, std::function<void(QFileDialog &)> setUp)
        : m_owner(owner)
        , m_setUp(std::move(setUp))
    { }
    QFileDialog *get()
    {
        if (!m_dialog) {
            m_dialog = new QFileDialog(m_owner);
            m_setUp(*m_dialog);
        }
        return m_dialog;
    }
    QFileDialog *operator->() { return get(); }
    QFileDialog &operator*() { return *get(); }
    operator QFileDialog *() { return get(); }
    bool Made() const { return m_dialog != nullptr; }

private:
    QWidget *m_owner;
    std::function<void(QFileDialog &)> m_setUp;
    QFileDialog *m_dialog = nullptr; // a child of m_owner
};

// The program's working window: the two paths, the conversion job, the preview and the tools.
//
// A conversion runs beside the window (TConversionQueue: one video, or a batch's one after
// another): the convert click starts it and returns; the queue's signals say what to paint and
// report the course's end. While the queue is active the window is busy:
// its controls but the stop button and the quit button are disabled, and what would reach it
// another way (a drop, the notification's action) is refused by IsBusy. Closing the window
// during a job asks first; "Oui" stops the job and closes once it has ended.
class TfrmMain : public QWidget, private Ui::TfrmMain
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget *parent = nullptr);
    ~TfrmMain() override;

    // The tools of the run: their paths are fixed at creation.
    TToolSession Tools;
    // The other windows, as the start-up block links them.
    TMainWindowLinks Links;
    // The conversion's course and its job.
    TConversionQueue Queue;
    // The preview player.
    TPreview Preview;
    // Reads the chosen input while the window is idle, for the size it will give.
    TInputReader InputReader;
    // In the constant-quality mode, encodes a few parts of the read input for the size it will
    // give.
    TSampleRunner Sampler;
    // True while the encoder runs; a stop request clears it.
    bool Converting() const { return Queue.Job().IsConverting(); }
    // A course is active or the window is closing: nothing but a stop is taken.
    bool IsBusy() const { return Queue.IsActive() || m_closing; }
    // The input field holds several videos: the convert click runs them as a batch into the
    // folder the output field names.
    bool HoldsBatch() const { return m_batchInputs.size() > 1; }
    QStringList BatchInputs() const { return m_batchInputs; }
    // What the preview plays: the output path, or for a batch the last video it converted.
    QString ShownOutput() const;
    // The choices held for the video the input field names (none made: the defaults), and for a
    // batch the rules they stand for. Another input forgets them; they are never stored.
    const TVideoChoices &VideoChoices() const { return m_choices; }
    const TTrackRules &BatchRules() const { return m_rules; }

    // Made when first used (see TFileDialogSlot).
    TFileDialogSlot odInput;
    TFileDialogSlot sdOutput;
    TFileDialogSlot odFolder; // a batch's output folder
    // The save dialog's initial folder as the store gave it (one trailing '/' dropped).
    QString sdOutputInitialDir;
    QTimer *TimerInit;

    // Runs a file dialog and returns the chosen paths, none when cancelled. Tests replace it.
    std::function<QStringList(QFileDialog &)> ExecuteDialog;
    // Tells the desktop how a course ended (NotifyJobEnd's promises). Tests replace it.
    std::function<void(const QString &summary, const QString &body, bool withViewAction,
                       std::function<void()> onView)>
        NotifyDesktop = NotifyJobEnd;

    // The program ends without its usual close (the display went away): the job's encoder is
    // ended, its temporary output and the tool files are removed. Safe to call at any time.
    void AbandonRun();

    // Takes path as the output, as the save dialog's answer: a file there was confirmed by the
    // dialog's own question, and the convert click does not ask again while the field names it.
    // Empty (a cancelled dialog) changes nothing.
    void OutputChosen(const QString &path);
    // Takes path as the video to convert and proposes its output, as choosing it in the open
    // dialog does.
    void ChooseInput(const QString &path);
    // Takes paths as the videos to convert: one is ChooseInput, several are a batch, whose output
    // field proposes the stored output folder.
    void ChooseInputs(const QStringList &paths);
    // A line of the program's own on the status (files another start handed over); the next
    // progress replaces it.
    void ShowStatus(const QString &text);
    QString StatusText() const;
    // The options changed the format: an output path with the old extension gets the new one.
    void FormatChanged(TOutputFormat from, TOutputFormat to);

    // Event handlers.
    void FormCreate();
    void FormActivate();
    void FormCloseQuery();
    void FormClose();
    void edtChange();
    void btnInputClick();
    void btnVideoClick();
    void btnOutputClick();
    void btnConvertClick();
    void btnShowClick();
    void btnOptionsClick();
    void btnAboutClick();
    void btnQuitClick();
    void TimerInitTimer();

signals:
    // A job has ended and the window shows its outcome (the error box, if any, has been closed).
    void JobReported(const QString &errorText);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void UpdateButtons();
    void UpdateVideoButton();
    // The video whose choices the window holds: the input's path as the job will resolve it, or
    // a batch's first; and what names the input or batch the choices were made for.
    QString ChosenVideo();
    QString ChoicesKey();
    // The reading tells a video for the input the field names now.
    bool ReadsChosenVideo();
    void ForgetChoicesOfOtherInput();
    TJobSpec BaseSpec(const TConversionSettings &settings) const;
    void StartCourse(const TConversionSettings &settings,
                     const std::function<QString(const TJobSpec &)> &start);
    void EnableControls(bool enabled);
    void SetConvertFace(bool running);
    void ShowProgress();
    void OnJobStopping();
    void OnCourseFinished(const TCourseEnd &end);
    void Notify(const TEndNotice &notice, const QString &played);
    // Plays path in the preview.
    void Play(const QString &path);
    void RestoreIdle();
    bool MayReplace(const QString &output);
    void ReadInput();
    void ShowEstimate();
    void ShowSampleEstimate(const TConversionSettings &settings,
                            const TInputProperties &properties);
    // Ends a sample under way; its "Estimation…" goes with it.
    void StopSample();
    // The size a job of settings is expected to write: the rate plan's, or in the constant-quality
    // mode the sample's when one was told for this input and these settings; 0 when unknown.
    qint64 JobExpectedBytes(const TConversionSettings &settings,
                            const TInputProperties &properties) const;
    // The batch's input field and its start (UMainBatch.cpp).
    void LeaveBatch();
    void BatchKeyPress(const QKeyEvent *key);
    QString BatchFolder() const;
    void StartBatch();

    TLauncherProgress m_launcher;
    // The input is read once its path has stood still this long.
    static constexpr int kReadDelayMs = 300;
    QTimer *m_readDelay;
    QStringList m_batchInputs; // two or more while the input field holds a batch
    QString m_batchPlayed; // what the preview plays of the batch the field holds
    QString m_replaceConfirmed; // the existing output the save dialog was told to replace
    TVideoChoices m_choices; // one video's, for the video m_choicesFor names
    TTrackRules m_rules; // a batch's, for the batch m_choicesFor names
    QString m_choicesFor;
    bool m_closing = false;
    bool m_askingClose = false; // the question before closing during a job is open
    bool m_centred = false;
};

extern TfrmMain *frmMain;
// The job's error text, emptied when a job starts.
extern QString JobError;
