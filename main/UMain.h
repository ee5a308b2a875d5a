#pragma once

#include "ui_UMain.h"

#include <QFileDialog>
#include <QTimer>
#include <QWidget>

#include <functional>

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
    // Set while the encoder runs; a stop request clears it.
    bool Converting = false;

    QFileDialog *odInput;
    QFileDialog *sdOutput;
    // The save dialog's initial folder as the store gave it (one trailing '/' dropped).
    QString sdOutputInitialDir;
    QTimer *TimerShow;
    QTimer *TimerInit;

    // Runs a file dialog and returns the chosen path, empty when cancelled. Tests replace it.
    std::function<QString(QFileDialog &)> ExecuteDialog;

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

    // The line procedure the job hands to the captured runner.
    void OnEncoderLine(const QString &line);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void SetConvertFace(bool running);
    void ReportJob();
    void RestoreIdle();
    void DeleteToolFiles();

    QString m_encoderInput;
    QString m_lastEncoderLine;
    bool m_closing = false;
    bool m_centred = false;
};

extern TfrmMain *frmMain;
// The job's error text, emptied when the encoder is about to start.
extern QString JobError;
