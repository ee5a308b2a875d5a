// The program as it starts, with one conversion under way as soon as its loop runs: the
// stand-in encoder given first converts the input given second to the output given third, and
// ends only when it is stopped (FAKE_ENCODER_HANG in the environment).
#include "UMain.h"
#include "UStartup.h"

#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ENCODER INPUT OUTPUT\n", argv[0]);
        return 2;
    }
    const QString encoder = QFile::decodeName(argv[1]);
    const QString input = QFile::decodeName(argv[2]);
    const QString output = QFile::decodeName(argv[3]);
    int programArgc = 1;
    return RunProgram(programArgc, argv, [&](QWidget *window) {
        if (window != frmMain)
            return;
        QTimer::singleShot(0, frmMain, [=] {
            // Found in the tool folder, it is taken instead of the embedded encoder, and of the
            // prober that reads the input first (the stand-in answers for a plain video).
            if (!QFile::copy(encoder, frmMain->Tools.ConvertExe)
                || !QFile::copy(encoder, frmMain->Tools.ProbeExe)) {
                std::fprintf(stderr, "cannot copy the stand-in encoder\n");
                QCoreApplication::exit(3);
                return;
            }
            // The window keeps its controls to itself: they are reached by their names.
            auto *edtInput = frmMain->findChild<QLineEdit *>(QStringLiteral("edtInput"));
            auto *edtOutput = frmMain->findChild<QLineEdit *>(QStringLiteral("edtOutput"));
            auto *btnConvert = frmMain->findChild<QToolButton *>(QStringLiteral("btnConvert"));
            if (!edtInput || !edtOutput || !btnConvert) {
                std::fprintf(stderr, "the main window lacks its path fields or convert button\n");
                QCoreApplication::exit(3);
                return;
            }
            edtInput->setText(input);
            edtOutput->setText(output);
            // Returns once the job has started; the loop then runs beside it.
            btnConvert->click();
        });
    });
}
