#include "UApplication.h"

#include "UPathRules.h"

#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include <memory>

TApplication::TApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    // The title names the program on the task bar and captions the run-time error box.
    setApplicationName(ApplicationTitleOf(QFileInfo(QString::fromLocal8Bit(argv[0])).fileName()));
    // Ties the windows to the desktop entry and its icon (Wayland knows them by no other way).
    setDesktopFileName(QStringLiteral("io.github.movarin.Movarin"));
}

QTranslator *InstallQtTranslations(QCoreApplication &app)
{
    auto translator = std::make_unique<QTranslator>(&app);
    if (!translator->load(QStringLiteral("qtbase_fr"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator.get()))
        return nullptr;
    return translator.release();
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

QMessageBox::StandardButton AskQuestion(QWidget *parent, const QString &text,
                                        QMessageBox::StandardButtons buttons)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Question"), text, buttons, parent);
    const auto answer = QMessageBox::StandardButton(box.exec());
    if (buttons.testFlag(answer))
        return answer;
    return buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::No;
}
