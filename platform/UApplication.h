#pragma once

#include <QApplication>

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

// The error box of failures the user can cause: critical, caption "Erreur", one OK button.
void ShowErrorBox(QWidget *parent, const QString &text);
