#include "USplash.h"

#include "Skin.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QStyleOption>

TfrmSplash *frmSplash = nullptr;

TfrmSplash::TfrmSplash(QWidget *parent)
    : QWidget(parent)
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        InstallSkin(*app);
    setupUi(this);
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The program ends when its main window closes, whether or not the splash is still up.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(364, 376);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

void TfrmSplash::paintEvent(QPaintEvent *)
{
    // Lets the skin draw the window's face and border, as it does for any styled widget.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
