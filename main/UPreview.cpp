#include "UPreview.h"

#include "UApplication.h"
#include "UPathRules.h"
#include "UPlayer.h"
#include "UProcess.h"
#include "UScreen.h"
#include "UWindowServices.h"

#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <csignal>

TPreview::TPreview(QWidget *window)
    : QObject(nullptr) // a member of that window, not its child
    , TimerShow(new QTimer(this))
    , m_window(window)
{
    TimerShow->setObjectName(QStringLiteral("TimerShow"));
    TimerShow->setInterval(25);
    connect(TimerShow, &QTimer::timeout, this, Guarded(this, &TPreview::TimerShowTimer));
}

void TPreview::Start(const QString &playExe, const QString &output)
{
    const QSize outer = m_window->frameGeometry().size();
    QProcess player;
    const QStringList args = PlayerArguments(playExe, outer.width(), outer.height(), output);
    player.setProgram(args.first());
    player.setArguments(args.mid(1));
    // Its banner and status lines are for nobody: the player runs on its own.
    player.setStandardOutputFile(QProcess::nullDevice());
    player.setStandardErrorFile(QProcess::nullDevice());
    // The window services speak X11: where there is an X display (also XWayland), the player's
    // window must be an X11 one to be found and placed.
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SDL_VIDEODRIVER"), QStringLiteral("x11"));
        player.setProcessEnvironment(environment);
    }
    m_output = output;
    TimerShow->start();
    m_search.start();
    // Started on its own and never waited for; a player that does not start shows no window.
    qint64 pid = 0;
    m_playerPid = player.startDetached(&pid) ? pid : 0;
}

void TPreview::TimerShowTimer()
{
    const TWindowHandle player = FindWindowByTitle(PlayerWindowTitle());
    switch (PlayerSearchStep(player != 0, ProcessRuns(m_playerPid), m_search.elapsed())) {
    case TPlayerSearchStep::LookAgain:
        return;
    case TPlayerSearchStep::GiveUp:
        TimerShow->stop();
        return;
    case TPlayerSearchStep::Place:
        break;
    }
    // Where the previewed window sits when centred (the same screen area, the same frame), so
    // that the player covers it.
    const QPoint corner = CentredCorner(CentringArea(m_window), m_window->frameGeometry().size());
    MoveWindowTo(player, corner.x(), corner.y());
    SetWindowTitle(player, BaseNameWithoutExtension(m_output));
    TimerShow->stop();
}
