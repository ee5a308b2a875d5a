#include "ToolRun.h"

#include <QElapsedTimer>
#include <QProcess>

TToolRun RunTool(const QStringList &argv, int boundMs)
{
    TToolRun run;
    if (argv.isEmpty())
        return run;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(argv.first(), argv.mid(1));
    if (!process.waitForStarted(10000))
        return run;
    if (!process.waitForFinished(boundMs)) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    run.ended = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return run;
}

TToolRun RunToolOn(const QString &cpus, const QStringList &argv, int boundMs)
{
    if (cpus.isEmpty())
        return RunTool(argv, boundMs);
    return RunTool(QStringList { QStringLiteral("taskset"), QStringLiteral("-c"), cpus } + argv,
                   boundMs);
}
