#pragma once

#include "ui_USplash.h"

#include <QWidget>

// The splash window that covers the start: borderless, on top, centred, the logo frame filling
// it. It carries the program's skin: making it installs the skin for every window.
class TfrmSplash : public QWidget, public Ui::TfrmSplash
{
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

extern TfrmSplash *frmSplash;
