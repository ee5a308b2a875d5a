#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QTimer;
class QWidget;

// The preview: plays an output in the player, started on its own (never waited for), then looks
// for the player's window every 25 ms (TimerShow) to place it over the window it previews from
// and to title it with the output's name. The output is taken when the player starts: what the
// window's fields say later changes nothing.
class TPreview : public QObject
{
    Q_OBJECT
public:
    // window: the window the player covers, centred where that window sits when centred.
    explicit TPreview(QWidget *window);

    QTimer *TimerShow;

    // Starts playExe on output, its window the size of the previewed window's frame.
    void Start(const QString &playExe, const QString &output);
    // One look for the player's window.
    void TimerShowTimer();

private:
    QWidget *m_window;
    QString m_output;
    // The player started last, and how long its window has been looked for.
    qint64 m_playerPid = 0;
    QElapsedTimer m_search;
};
