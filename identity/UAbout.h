#pragma once

#include "ui_UAbout.h"

#include <QDialog>

// The about box: the logo frame on top and an "Ok" button that closes it.
class TfrmAbout : public QDialog, public Ui::TfrmAbout
{
    Q_OBJECT
public:
    explicit TfrmAbout(QWidget *parent = nullptr);

    void sButton1Click();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
};

extern TfrmAbout *frmAbout;
