#pragma once

#include "UJobRules.h"
#include "ui_UOptions.h"

#include <QDialog>

// The options dialog: shows and edits the five conversion settings and keeps them in the
// settings store, section SETTINGS. Made once at start-up; its controls hold the settings that
// every conversion of the run uses.
class TfrmOptions : public QDialog, public Ui::TfrmOptions
{
    Q_OBJECT
public:
    explicit TfrmOptions(QWidget *parent = nullptr);

    // The settings as the controls hold them now.
    TConversionSettings ConversionSettings() const;

    // Store to controls; stops at the first value the store cannot give (the error is raised).
    void LoadSettings();
    // Controls to store.
    void SaveSettings();

    // Event handlers.
    void FormCreate();
    void btnOkClick();
    void btnCancelClick();
    void btnDefaultClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

// The dialog of the run, set by the start-up block.
extern TfrmOptions *frmOptions;
