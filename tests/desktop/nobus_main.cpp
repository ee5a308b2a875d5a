// Calls the desktop-bus services where there is no session bus, then says what happened:
// "returned viewed=<n>" on stdout once every call has returned and the event loop has run.
#include "UDesktopBus.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int viewed = 0;
    SendLauncherProgress(0.5, true);
    {
        TLauncherProgress launcher(10);
        for (int i = 0; i <= 100; ++i)
            launcher.Update(i / 100.0);
        launcher.Finish();
    }
    NotifyJobEnd(QStringLiteral("Conversion terminée"), QStringLiteral("a.flv"), true,
                 [&viewed] { ++viewed; });
    NotifyJobEnd(QStringLiteral("Échec de la conversion"), QStringLiteral("erreur"), false, {});
    SendLauncherProgress(1.0, false);
    // Anything queued by the calls gets its turn.
    QTimer::singleShot(200, &app, &QCoreApplication::quit);
    app.exec();
    std::printf("returned viewed=%d\n", viewed);
    return 0;
}
