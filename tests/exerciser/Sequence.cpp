#include "Sequence.h"

#include "ChildProcess.h"
#include "Disk.h"
#include "Driver.h"
#include "UStartup.h"

#include <QApplication>
#include <QFile>

#include <algorithm>

#include <cstdio>

#include <grp.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// As root the file modes would stop nothing: the whole run is an ordinary user's.
constexpr uid_t kNobody = 65534;
// Room for every output a sequence makes (the largest a minute at the highest rate, or a
// maximum size of the list); a fill takes what is left of it.
constexpr qint64 kDiskBytes = qint64(256) << 20;

bool BecomeOrdinaryUser()
{
    if (geteuid() != 0)
        return true;
    return setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0
        && setresuid(kNobody, kNobody, kNobody) == 0;
}

void OnQtMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    static const char *const names[] = { "debug", "warning", "critical", "fatal", "info" };
    std::fprintf(stderr, "qt %s: %s\n", names[std::min<int>(type, 4)], text.toUtf8().constData());
    if (type != QtDebugMsg && type != QtInfoMsg)
        RecordQtMessage(text);
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

int RunSequence(const TSequenceRun &run, char *programPath)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const pid_t campaign = getppid();
    // The output folder on a small disk of its own, which only root mounts: before the rights
    // go, and before any thread.
    const QString worldRoot = run.folder + QStringLiteral("/world");
    const QString diskProblem
        = MountSmallDisk(TWorld::DiskFolderOf(worldRoot), kDiskBytes, kNobody, kNobody);
    if (!BecomeOrdinaryUser()) {
        std::printf("SETUP cannot take an ordinary user's rights\n");
        return 2;
    }
    // Taking other rights made the process undumpable, which hides its /proc entries (the
    // program's name) from other processes of the same user, such as a second copy looking for
    // its own tools.
    prctl(PR_SET_DUMPABLE, 1);
    // It also cleared the death signal: the run still ends with its campaign.
    if (!DieWithParent(campaign))
        return 2;
    QFile file(run.actionsFile);
    QList<TAction> actions;
    if (!file.open(QIODevice::ReadOnly)
        || !ParseSequence(QString::fromUtf8(file.readAll()), &actions)) {
        std::printf("SETUP cannot read the actions %s\n", qPrintable(run.actionsFile));
        return 2;
    }
    TClipCache cache { run.clipCache };
    TWorld world;
    world.diskProblem = diskProblem;
    const QString error = world.Build(worldRoot, cache, run.worldSeed);
    if (!error.isEmpty()) {
        std::printf("SETUP %s\n", error.toUtf8().constData());
        return 2;
    }
    world.ApplyEnvironment();
    std::printf("WORLD store %s, %lld actions, %s\n", StoreStateName(world.storeState),
                static_cast<long long>(actions.size()),
                diskProblem.isEmpty()
                    ? "outputs on a small disk of their own"
                    : qPrintable(QStringLiteral("no disk of its own (%1)").arg(diskProblem)));
    qInstallMessageHandler(OnQtMessage);

    TRunReport report;
    TDriver *driver = nullptr;
    int argc = 1;
    char *argv[] = { programPath, nullptr };
    RunProgram(argc, argv, [&](QWidget *window) {
        if (!driver) // parented to the application: it goes with it
            driver = new TDriver(world, actions, &report, qApp);
        driver->Watch(window);
    });
    TDriver::CheckAfterClose(world, report);
    std::printf("DONE actions %d jobs %d ended-well %d reported %d flv %d mp4 %d webm %d stops %d "
                "outputs-checked %d probed %d boxes %d copies %d tool-sessions %d pings %d "
                "max-wait-ms %d late-runnable %d %s\n",
                report.actionsDone, report.jobs, report.jobsEndedWell, report.jobsReported,
                report.flv, report.mp4, report.webm, report.stops, report.outputsChecked,
                report.outputsProbed, report.boxes, report.secondCopies, report.toolSessions,
                report.pings, report.maxWaitMs, report.lateButRunnable,
                qPrintable(diskProblem.isEmpty()
                               ? QStringLiteral("disk-fills %1").arg(report.diskFills)
                               : QStringLiteral("disk-fills skipped %1 (cannot mount: %2)")
                                     .arg(report.diskFillsSkipped)
                                     .arg(diskProblem)));
    return 0;
}
