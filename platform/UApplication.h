#pragma once

#include <QApplication>
#include <QMessageBox>

class QTranslator;

// The application object. Qt lets no exception cross its event loop, so this is the one place
// where a run-time error raised by a handler is caught: it is shown in an error box captioned
// with the application title, and the program goes on.
class TApplication : public QApplication
{
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;
};

// Installs Qt's own French texts (file dialogs, standard buttons, context menus) on app, from
// the translations Qt was installed with. Returns the translator, owned by app, or null when
// they are not installed: Qt's texts then stay in English.
QTranslator *InstallQtTranslations(QCoreApplication &app);

// The run-time error box: critical, captioned with the application title, one OK button.
void ShowRunTimeError(const QString &text);

// Runs fn and shows a run-time error it raises, for work done outside any event handler.
template<typename Fn> void RunGuarded(Fn &&fn)
{
    try {
        fn();
    } catch (const std::exception &e) {
        ShowRunTimeError(QString::fromUtf8(e.what()));
    }
}

// A signal connection's handler: runs the member handler and shows a run-time error it raises
// in the run-time error box, so that no exception unwinds through Qt's signal emission (which
// Qt does not allow). Every connection of a window to its handlers goes through it.
template<typename T> auto Guarded(T *object, void (T::*handler)())
{
    return [object, handler] { RunGuarded([&] { (object->*handler)(); }); };
}

// The error box of failures the user can cause: critical, caption "Erreur", one OK button.
void ShowErrorBox(QWidget *parent, const QString &text);

// A question to the user: icon and caption "Question", the buttons given (the first one the
// default); returns the one clicked, Cancel when the box is closed otherwise (Escape, the window
// manager), or No when there is no Cancel button.
QMessageBox::StandardButton AskQuestion(QWidget *parent, const QString &text,
                                        QMessageBox::StandardButtons buttons);
