// The program as it starts, telling on its standard output its process number ("pid: N") and
// what its main window shows: "shown"
// once the window is on screen, "input: <text>" at each change of the input field and
// "status: <text>" at each change of the status line. With a first argument "--with-job
// ENCODER INPUT OUTPUT", a conversion by the stand-in encoder is under way as soon as the loop
// runs (FAKE_ENCODER_HANG in the environment keeps it going).
#include "UMain.h"
#include "UStartup.h"

#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <cstring>

namespace {

void Tell(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

class ShowWatch : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched == frmMain)
            QTimer::singleShot(0, [] { Tell(QStringLiteral("shown")); });
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QString encoder, input, output;
    int programArgc = argc;
    if (argc >= 2 && std::strcmp(argv[1], "--with-job") == 0) {
        if (argc != 5) {
            std::fprintf(stderr, "usage: %s [--with-job ENCODER INPUT OUTPUT | FILE...]\n",
                         argv[0]);
            return 2;
        }
        encoder = QFile::decodeName(argv[2]);
        input = QFile::decodeName(argv[3]);
        output = QFile::decodeName(argv[4]);
        programArgc = 1;
    }
    return RunProgram(programArgc, argv, [&](QWidget *window) {
        if (window != frmMain)
            return;
        Tell(QStringLiteral("pid: %1").arg(QCoreApplication::applicationPid()));
        // The window keeps its controls to itself: they are reached by their names.
        auto *edtInput = frmMain->findChild<QLineEdit *>(QStringLiteral("edtInput"));
        auto *edtOutput = frmMain->findChild<QLineEdit *>(QStringLiteral("edtOutput"));
        auto *lbStatus = frmMain->findChild<QLabel *>(QStringLiteral("lbStatus"));
        auto *btnConvert = frmMain->findChild<QToolButton *>(QStringLiteral("btnConvert"));
        if (!edtInput || !edtOutput || !lbStatus || !btnConvert) {
            std::fprintf(stderr, "the main window lacks its controls\n");
            std::exit(3);
        }
        QObject::connect(edtInput, &QLineEdit::textChanged,
                         [](const QString &text) { Tell(QStringLiteral("input: ") + text); });
        frmMain->installEventFilter(new ShowWatch(frmMain));
        auto *poll = new QTimer(frmMain);
        QObject::connect(poll, &QTimer::timeout, [lbStatus, last = QString()]() mutable {
            if (lbStatus->text() != last) {
                last = lbStatus->text();
                Tell(QStringLiteral("status: ") + last);
            }
        });
        poll->start(20);
        if (encoder.isEmpty())
            return;
        QTimer::singleShot(0, frmMain, [=] {
            // Found in the tool folder, it is taken instead of the embedded encoder and prober.
            if (!QFile::copy(encoder, frmMain->Tools.ConvertExe)
                || !QFile::copy(encoder, frmMain->Tools.ProbeExe)) {
                std::fprintf(stderr, "cannot copy the stand-in encoder\n");
                QCoreApplication::exit(3);
                return;
            }
            edtInput->setText(input);
            edtOutput->setText(output);
            btnConvert->click();
        });
    });
}
