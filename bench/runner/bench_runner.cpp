// Figures for the captured runner (throughput, cost to the child, line latency, idle hook gaps)
// and for ending processes by name. Prints them; asserts nothing.
#include "DTools.h"
#include "UProcess.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

// Times RunCaptured and KillProcessByName and prints figures under numbers 1, 1b, 2, 3 and 4. The
// captured runs start the child program at BENCH_CHILD, which is told by its first argument to
// print many lines at once or stamped lines at a set pace. For throughput the child leaves its own
// time in a report file in a temporary folder, so its cost can be set beside the wall time seen
// here. Each measurement gathers its samples in local vectors and reduces them to a median or
// percentiles before printing.
extern char **environ;

namespace {

const QString Child = QStringLiteral(BENCH_CHILD);
constexpr int Lines = 100000;
constexpr int LineLength = 100;
constexpr int Rounds = 3;

double nowSeconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Whole nanoseconds rather than a double, so that subtracting a stamp loses nothing to rounding.
long long nowNs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// The report holds nanoseconds as text: 250000000 gives 0.25. A report that cannot be opened gives
// -1, and text that is not a number gives 0.
double reportedSeconds(const QString &report)
{
    QFile file(report);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().trimmed().toLongLong() / 1e9;
}

// Sorts its own copy, so the caller's samples keep their order. With an even count it takes the
// upper of the two middle values; with three rounds, index 1.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    if (values.empty())
        return 0;
    // p = 1.0 would index one past the end, so the index is held to the last value: 2000 samples
    // give 2000, brought back to 1999, the maximum.
    const std::size_t index = std::min(values.size() - 1, std::size_t(p * values.size()));
    return values[index];
}

// The child writing straight into /dev/null: the same work with no reader in the way.
double childAloneSeconds(const QString &report)
{
    const QByteArray program = QFile::encodeName(Child);
    const QByteArray count = QByteArray::number(Lines);
    const QByteArray length = QByteArray::number(LineLength);
    const QByteArray reportPath = QFile::encodeName(report);
    // The pointers lead into the byte arrays above, which must stay alive until the spawn returns;
    // the null ends the list.
    char *argv[]
        = { const_cast<char *>(program.constData()),    const_cast<char *>("lines"),
            const_cast<char *>(count.constData()),      const_cast<char *>(length.constData()),
            const_cast<char *>(reportPath.constData()), nullptr };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is opened on /dev/null in the child alone, so this program's own output is
    // untouched.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error)
        return -1;
    int status = 0;
    // The report is read only once the child has ended, and the wait also reaps it.
    waitpid(pid, &status, 0);
    return reportedSeconds(report);
}

// withIdle: as the conversion job calls it, with an idle hook every 20 ms.
void throughput(const QString &folder, bool withIdle)
{
    const QString report = folder + QStringLiteral("/report");
    std::vector<double> walls, underRunner, alone;
    long idleCalls = 0;
    TRunHooks hooks;
    // The counter runs across all the rounds, which is why it is divided by Rounds when printed.
    if (withIdle)
        hooks.idle = [&] { ++idleCalls; };
    for (int round = 0; round < Rounds; ++round) {
        int delivered = 0;
        const double start = nowSeconds();
        RunCaptured(
            QString(),
            { Child, QStringLiteral("lines"), QString::number(Lines), QString::number(LineLength),
              report },
            nullptr, [&](QStringList *, const QString &) { ++delivered; }, hooks);
        walls.push_back(nowSeconds() - start);
        // Must be read before the next line, whose child is given the same report path.
        underRunner.push_back(reportedSeconds(report));
        alone.push_back(childAloneSeconds(report));
        if (delivered != Lines)
            std::printf("  warning: %d lines delivered, %d expected\n", delivered, Lines);
    }
    const double wall = median(walls);
    std::printf("%s. %d lines of %d bytes through RunCaptured, chunked reads, %s (median of %d "
                "runs)\n",
                withIdle ? "1b" : "1", Lines, LineLength,
                withIdle ? "idle hook every 20 ms" : "no hooks", Rounds);
    // A median wall time of 0.05 s would print 2000000 lines/s and 200 MB/s, from 100000 lines of
    // 100 bytes.
    std::printf("   runner wall time        %8.3f s  -> %.0f lines/s, %.1f MB/s\n", wall,
                Lines / wall, Lines * double(LineLength) / wall / 1e6);
    std::printf("   child writing, captured %8.3f s\n", median(underRunner));
    std::printf("   child writing, /dev/null%8.3f s\n", median(alone));
    std::printf("   ratio captured / alone  %8.1f\n", median(underRunner) / median(alone));
    if (withIdle)
        std::printf("   idle calls              %8.1f per run\n", double(idleCalls) / Rounds);
}

// How often the idle hook comes while the child prints a line only every 100 ms: the gap
// between two calls is what a caller pumping its events there would wait at most.
void idleWhileQuiet()
{
    std::vector<double> gapsMs;
    double last = nowSeconds();
    TRunHooks hooks;
    // The first gap counts from just before the run, so it includes starting the child. Gaps near
    // 100 ms would mean the hook waits for the next line.
    hooks.idle = [&] {
        const double now = nowSeconds();
        gapsMs.push_back((now - last) * 1e3);
        last = now;
    };
    RunCaptured(QString(),
                { Child, QStringLiteral("stamps"), QStringLiteral("20"), QStringLiteral("100000") },
                nullptr, TCapturedLineProc(), hooks);
    std::printf("4. idle hook gaps, child quiet 100 ms between lines (%zu calls, idleMs 20)\n",
                gapsMs.size());
    std::printf("   median %.1f ms, p99 %.1f ms, max %.1f ms\n", median(gapsMs),
                percentile(gapsMs, 0.99), percentile(gapsMs, 1.0));
}

void latency()
{
    constexpr int Count = 2000;
    std::vector<double> micros;
    micros.reserve(Count);
    RunCaptured(QString(),
                { Child, QStringLiteral("stamps"), QString::number(Count), QStringLiteral("200") },
                nullptr, [&](QStringList *, const QString &line) {
                    // Taken before the line is looked at, so parsing is not counted. A stamp of
                    // 5000000 read at 5080000 gives 80 us.
                    const long long now = nowNs();
                    if (line.startsWith(QLatin1String("t=")))
                        micros.push_back((now - line.mid(2).toLongLong()) / 1000.0);
                });
    std::printf("2. line end written -> procedure called (%zu lines, 200 us apart)\n",
                micros.size());
    std::printf("   median %.1f us, p99 %.1f us, max %.1f us\n", median(micros),
                percentile(micros, 0.99), percentile(micros, 1.0));
}

void killByName()
{
    constexpr int Calls = 200;
    // The process id makes the name unlikely to match anything running, so the calls measure the
    // search alone.
    const QString name
        = QStringLiteral("/nowhere/NotRunning-%1.exe").arg(static_cast<qint64>(getpid()));
    KillProcessByName(name); // warm up
    const double start = nowSeconds();
    for (int i = 0; i < Calls; ++i)
        KillProcessByName(name);
    const double perCall = (nowSeconds() - start) / Calls;
    // Read after the clock has stopped; a count of zero is guarded against in the division below.
    const std::size_t processes = ProcTable.size();
    std::printf("3. KillProcessByName of a name not running (%d calls, %zu processes)\n", Calls,
                processes);
    std::printf("   %.1f us per call, %.2f us per process examined\n", perCall * 1e6,
                processes ? perCall * 1e6 / processes : 0.0);
}

} // namespace

int main()
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    throughput(folder.path(), false);
    throughput(folder.path(), true);
    latency();
    killByName();
    idleWhileQuiet();
    return 0;
}
