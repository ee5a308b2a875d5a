#include "UApplication.h"

#include "UPathRules.h"

#include <QFileInfo>
#include <QMessageBox>

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // The title names the program on the task bar and captions the run-time error box.
    setApplicationName(ApplicationTitleOf(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName()));
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ShowRunTimeError(QString::fromUtf8(e.what()));
    }
    return true;
}

void ShowRunTimeError(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

void ShowErrorBox(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Erreur"), text, QMessageBox::Ok, parent);
    box.exec();
}
