#include "UAbout.h"

#include "UApplication.h"
#include "UScreen.h"

TfrmAbout *frmAbout = nullptr;

TfrmAbout::TfrmAbout(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    // A tool window's title bar, without border icons.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(385, 414);
    connect(sButton1, &QPushButton::clicked, this, Guarded(this, &TfrmAbout::sButton1Click));
}

void TfrmAbout::sButton1Click()
{
    accept();
}

void TfrmAbout::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // The frame keeps to the top, as wide as the box.
    Frame11->setGeometry(0, 0, width(), Frame11->height());
}

void TfrmAbout::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    CentreOnScreen(this);
}
