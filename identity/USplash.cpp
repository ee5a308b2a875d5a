#include "USplash.h"

#include "Skin.h"
#include "UApplication.h"
#include "UScreen.h"

#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QScreen>
#include <QStyleOption>

TfrmSplash *frmSplash = nullptr;

namespace {
// The logo frame fills the window (the form file gives its layout no margins).
constexpr QSize kSplashSize(364, 376);
} // namespace

TfrmSplash::TfrmSplash(QWidget *parent)
    : QWidget(parent)
{
    // The logo is drawn on another core while the skin sets up the fonts. The window opens on
    // the primary screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        TFrame1::PrepareLogo(kSplashSize.width(), screen->devicePixelRatio());
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        InstallSkin(*app);
    setupUi(this);
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The program ends when its main window closes, whether or not the splash is still up.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedSize(kSplashSize);
    CentreOnScreen(this);

    m_goTimer.setSingleShot(true);
    m_goTimer.setInterval(kGoAfterShownMs);
    connect(&m_goTimer, &QTimer::timeout, this, Guarded(this, &TfrmSplash::Dismiss));
    // Every dialog's showing passes here while the splash may still come up.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

void TfrmSplash::Dismiss()
{
    m_dismissed = true;
    m_goTimer.stop();
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
    hide();
}

void TfrmSplash::GoAfterShown(QWidget *window)
{
    m_watchedWindow = window;
    if (window && window->isVisible() && !m_dismissed)
        m_goTimer.start();
}

bool TfrmSplash::eventFilter(QObject *watched, QEvent *event)
{
    if (m_dismissed)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        if (watched == m_watchedWindow && !m_goTimer.isActive()) {
            m_watchedWindow = nullptr;
            m_goTimer.start();
        } else if (auto *dialog = qobject_cast<QDialog *>(watched); dialog && dialog->isWindow()) {
            StepAsideFor(dialog);
        }
        break;
    case QEvent::Hide:
        if (watched == m_aside)
            ComeBack();
        break;
    default:
        break;
    }
    return false;
}

void TfrmSplash::StepAsideFor(QDialog *dialog)
{
    // A dialog opened from another one finds the splash aside already.
    if (m_isAside || !isVisible())
        return;
    m_isAside = true;
    m_aside = dialog;
    // A dialog destroyed while shown sends no hide event.
    connect(dialog, &QObject::destroyed, this, &TfrmSplash::ComeBack, Qt::UniqueConnection);
    hide();
}

void TfrmSplash::ComeBack()
{
    if (!m_isAside)
        return;
    if (m_aside)
        disconnect(m_aside, &QObject::destroyed, this, &TfrmSplash::ComeBack);
    m_isAside = false;
    m_aside = nullptr;
    if (!m_dismissed)
        show();
}

void TfrmSplash::paintEvent(QPaintEvent *)
{
    // Lets the skin draw the window's face and border, as it does for any styled widget.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
