#pragma once

#include "ui_USplash.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QDialog;

// The splash window that covers the start: borderless, on top, centred, the logo frame filling
// it. It carries the program's skin: making it installs the skin for every window.
//
// It never hides a dialog: while it is up, a dialog or message box that opens (an error while
// the windows are made) makes it step aside until that dialog is hidden again, so the box is
// the top window and takes the focus whatever the window manager's stacking rules.
class TfrmSplash : public QWidget, public Ui::TfrmSplash
{
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget *parent = nullptr);

    // Hides the splash for good: it does not come back after a dialog.
    void Dismiss();
    // Dismisses the splash about a second after window is first shown, unless done before.
    void GoAfterShown(QWidget *window);
    bool Dismissed() const { return m_dismissed; }

    // How long after the main window is shown the splash goes at the latest.
    static constexpr int kGoAfterShownMs = 1000;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void StepAsideFor(QDialog *dialog);
    void ComeBack();

    bool m_dismissed = false;
    QPointer<QWidget> m_watchedWindow;
    QTimer m_goTimer;
    // The dialog the splash stepped aside for; null when it is not aside.
    // (Held as a QObject: it is still watched while its QDialog part is being destroyed.)
    QPointer<QObject> m_aside;
    bool m_isAside = false;
};

extern TfrmSplash *frmSplash;
