// Takes screenshots of Movarin's windows from a real X server, for a person to look at.
//
//   movarin_gallery OUTDIR                  every window and dialog, made in this process
//   movarin_gallery --program EXE OUTDIR    the real program: its splash, then its main window
//
// Pictures are read back from the X server (what the screen shows), not painted off screen.

#include "MainUi.h"
#include "UAbout.h"
#include "UApplication.h"
#include "UMain.h"
#include "UOptions.h"
#include "USplash.h"
#include "UStartup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QToolTip>
#include <QWindow>

// Last but the standard library: Xlib's macros (None, Bool ...) would clash with Qt's headers.
#include "XWindows.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace {

QString g_out;

void Settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

bool Save(WId id, const QString &name, const QRect &area = QRect(0, 0, -1, -1))
{
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(id, area.x(), area.y(),
                                                                      area.width(), area.height());
    const QString path = QDir(g_out).filePath(name + QStringLiteral(".png"));
    const bool ok = !shot.isNull() && shot.save(path);
    std::fprintf(stderr, "%s %s\n", ok ? "saved" : "FAILED", qPrintable(path));
    return ok;
}

bool Shoot(QWidget *w, const QString &name)
{
    w->show();
    w->raise();
    QElapsedTimer clock;
    clock.start();
    while (!(w->windowHandle() && w->windowHandle()->isExposed()) && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    Settle(300);
    // Read from the screen where the window lies, so that windows of every kind are caught.
    return Save(0, name, w->frameGeometry());
}

// ---- the program as a user starts it --------------------------------------------------------

struct Seen
{
    Window splash = 0;
    Window main = 0;
};

Seen Look(Display *display)
{
    Seen seen;
    for (const ClientWindow &w : ClientWindows(display)) {
        if (!w.viewable)
            continue;
        if (w.HasType("_NET_WM_WINDOW_TYPE_SPLASH"))
            seen.splash = w.top;
        if (QString::fromStdString(w.title)
            == QStringLiteral("Convertisseur de vidéos pour internet"))
            seen.main = w.top;
    }
    return seen;
}

int ShootProgram(const QString &program)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(program, {});
    if (!run.waitForStarted())
        return 2;
    bool splashShot = false, mainShot = false;
    QElapsedTimer clock;
    clock.start();
    while (!mainShot && clock.elapsed() < 30000 && run.state() == QProcess::Running) {
        const Seen seen = Look(display);
        if (seen.splash && !splashShot) {
            Settle(200);
            splashShot = Save(seen.splash, QStringLiteral("program-splash"));
        }
        if (seen.main && !mainShot) {
            Settle(1600); // past the splash's time on screen
            mainShot = Save(Look(display).main, QStringLiteral("program-main"));
        }
        QThread::msleep(10);
    }
    run.terminate();
    run.waitForFinished(10000);
    XCloseDisplay(display);
    return splashShot && mainShot ? 0 : 1;
}

// ---- every window, made here ----------------------------------------------------------------

int ShootWindows()
{
    bool ok = true;
    CreateForms();
    ok &= Shoot(frmSplash, QStringLiteral("splash"));
    frmSplash->hide();

    ok &= Shoot(frmMain, QStringLiteral("main"));
    const TMainUi ui = MainUi(*frmMain);
    ui.edtInput->setText(QStringLiteral("/home/camille/Vidéos/vacances.avi"));
    ui.edtOutput->setText(QStringLiteral("/home/camille/Vidéos/vacances.flv"));
    ui.ProgressBar->setValue(62);
    ui.lbStatus->setText(QStringLiteral("3104 / 5010Kb"));
    ok &= Shoot(frmMain, QStringLiteral("main-filled"));

    QToolTip::showText(ui.btnAbout->mapToGlobal(QPoint(20, 40)), ui.btnAbout->toolTip(),
                       ui.btnAbout);
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            ok &= Shoot(w, QStringLiteral("hint"));
    QToolTip::hideText();

    ok &= Shoot(frmAbout, QStringLiteral("about"));
    frmAbout->hide();
    ok &= Shoot(frmOptions, QStringLiteral("options"));
    frmOptions->hide();

    QMessageBox box(QMessageBox::Critical, QStringLiteral("Erreur"),
                    QStringLiteral("Format inconnu !"), QMessageBox::Ok);
    ok &= Shoot(&box, QStringLiteral("error"));
    box.hide();

    frmMain->odInput->resize(680, 440);
    ok &= Shoot(frmMain->odInput, QStringLiteral("open-dialog"));
    frmMain->odInput->hide();
    frmMain->sdOutput->resize(680, 440);
    ok &= Shoot(frmMain->sdOutput, QStringLiteral("save-dialog"));
    frmMain->sdOutput->hide();

    DestroyForms();
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QString program;
    if (args.value(0) == QLatin1String("--program")) {
        program = args.value(1);
        args = args.mid(2);
    }
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: %s [--program EXE] OUTDIR\n", argv[0]);
        return 2;
    }
    g_out = args[0];
    QDir().mkpath(g_out);
    TApplication app(argc, argv);
    return program.isEmpty() ? ShootWindows() : ShootProgram(program);
}
