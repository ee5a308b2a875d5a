/*
 * Runs a command through QProcess and gathers its output, outcome and times; the timed form wraps
 * the command in time(1), the pinned form in taskset, and both end in RunTool.
 */
#include "ToolRun.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

TToolRun RunTool(const QStringList &argv, int boundMs)
{
    TToolRun run;
    if (argv.isEmpty())
        return run;
    QProcess process;
    // A tool that reads its input gets end of file at once instead of waiting until boundMs.
    process.setStandardInputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(argv.first(), argv.mid(1));
    if (!process.waitForStarted(10000))
        return run;
    if (!process.waitForFinished(boundMs)) {
        process.kill();
        // Reaps the killed process; its exit status is then a crash, so ended stays false though
        // the output so far is kept.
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

TToolRun RunToolTimed(const QString &cpus, const QStringList &argv, int boundMs)
{
    // taskset comes outermost, so time and the tool inherit its CPUs.
    TToolRun run = RunToolOn(cpus,
                             QStringList { QStringLiteral("/usr/bin/time"), QStringLiteral("-f"),
                                           QStringLiteral("@cpu %U %S") }
                                 + argv,
                             boundMs);
    static const QRegularExpression cpu(QStringLiteral("@cpu ([0-9.]+) ([0-9.]+)"));
    const QRegularExpressionMatch match = cpu.match(QString::fromUtf8(run.err));
    // "@cpu 1.50 0.25" gives 1.75; without the line cpuSeconds stays -1.
    if (match.hasMatch())
        run.cpuSeconds = match.captured(1).toDouble() + match.captured(2).toDouble();
    return run;
}
