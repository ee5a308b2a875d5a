// Time from a program's start to its main window on screen: the real program against a bare Qt
// Widgets window of the same size, side by side (alternately) on a private Xvfb without a
// window manager. Prints figures; asserts nothing.
//   mapped   the X server maps the window (its MapNotify, found by the window's title);
//   painted  the window's contents are on screen: three of its rows, read from the screen every
//            millisecond after the map, first hold what they hold once the window has settled.
// Each run has a home, settings, cache and runtime folder of its own (0700), removed after it;
// the window is then closed as a window manager's close button does (SIGTERM, then SIGKILL, if
// that is not enough), and whatever the run left running is reported and ended. Both programs
// find a private session bus, as on a desktop (none if dbus-daemon is not installed).
// BENCH_RUNS sets the runs of each program (default 9); one warm-up run of each goes first.
// BENCH_STARTUP_PROGRAM names another build of the program to measure instead of this one.
#include "ChildProcess.h"
#include "XSession.h"
#include "XWindows.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xutil.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// The main window's title, which is how the benchmark knows it among the program's windows.
const std::string kMainTitle = "Convertisseur de vidéos pour internet";
const std::string kBareTitle = "bench bare window";
// How long the window is watched after its map before its settled contents are taken.
constexpr auto kSettle = std::chrono::milliseconds(1000);
constexpr auto kShowTimeout = std::chrono::seconds(30);
constexpr auto kCloseTimeout = std::chrono::seconds(10);
// A row sample holds what the settled window shows when this share of its pixels does (a
// blinking caret or a focus frame may differ).
constexpr double kSameShare = 0.95;

struct Subject
{
    const char *name;
    std::vector<std::string> argv;
    std::string title;
};

struct RunResult
{
    std::optional<double> mappedMs;
    std::optional<double> paintedMs;
    std::string problem;
};

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Three rows of the window (a quarter, half and three quarters down) as the screen shows them;
// empty when the window cannot be read.
std::vector<unsigned long> ReadRows(Display *display, Window window, int width, int height)
{
    std::vector<unsigned long> pixels;
    for (const int y : { height / 4, height / 2, height * 3 / 4 }) {
        XImage *image = XGetImage(display, window, 0, y, unsigned(width), 1, AllPlanes, ZPixmap);
        if (!image)
            return {};
        for (int x = 0; x < width; ++x)
            pixels.push_back(XGetPixel(image, x, 0));
        XDestroyImage(image);
    }
    return pixels;
}

bool Same(const std::vector<unsigned long> &a, const std::vector<unsigned long> &b)
{
    if (a.empty() || a.size() != b.size())
        return false;
    std::size_t equal = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        equal += a[i] == b[i];
    return double(equal) >= kSameShare * double(a.size());
}

bool Reaped(pid_t pid, std::chrono::milliseconds timeout)
{
    return WaitUntil(
        [pid] {
            int status = 0;
            const pid_t done = waitpid(pid, &status, WNOHANG);
            return done == pid || (done < 0 && errno != EINTR);
        },
        timeout);
}

// Processes that carry entry in their environment: what a run started, whoever their parent.
std::vector<pid_t> ProcessesWithEnvironment(const std::string &entry)
{
    std::vector<pid_t> found;
    for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(name.toInt(&number));
        if (!number || pid == getpid())
            continue;
        std::ifstream environ("/proc/" + name.toStdString() + "/environ");
        std::string variable;
        while (std::getline(environ, variable, '\0')) {
            if (variable == entry) {
                found.push_back(pid);
                break;
            }
        }
    }
    return found;
}

// Ends what a run left running (not children of ours, so they are not reaped here).
std::string EndLeftovers(const std::string &entry)
{
    const std::vector<pid_t> left = ProcessesWithEnvironment(entry);
    if (left.empty())
        return {};
    std::string names;
    for (const pid_t pid : left) {
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(comm, name);
        names += (names.empty() ? "" : ", ") + name + " (" + std::to_string(pid) + ")";
        kill(pid, SIGTERM);
    }
    if (!WaitUntil([&] { return ProcessesWithEnvironment(entry).empty(); },
                   std::chrono::milliseconds(2000)))
        for (const pid_t pid : ProcessesWithEnvironment(entry))
            kill(pid, SIGKILL);
    WaitUntil([&] { return ProcessesWithEnvironment(entry).empty(); });
    return "left running: " + names;
}

// A session bus of the benchmark's own, as a desktop has one, in folder.
class PrivateBus
{
public:
    ~PrivateBus() { StopChild(m_daemon); }

    // The environment entry that points a program at the bus; at no bus when none can be had.
    std::string Start(const QString &folder)
    {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        const std::string socket = QDir(folder).filePath(QStringLiteral("bus")).toStdString();
        if (!daemon.isEmpty()) {
            SpawnOptions options;
            options.env = { "XDG_RUNTIME_DIR=" + folder.toStdString() };
            m_daemon = Spawn({ daemon.toStdString(), "--session", "--nofork", "--nopidfile",
                               "--address=unix:path=" + socket },
                             options);
            if (m_daemon > 0
                && WaitUntil([&] { return QFile::exists(QString::fromStdString(socket)); }))
                return "DBUS_SESSION_BUS_ADDRESS=unix:path=" + socket;
        }
        return "DBUS_SESSION_BUS_ADDRESS=disabled:";
    }

private:
    pid_t m_daemon = -1;
};

RunResult RunOnce(XSession &session, const Subject &subject, const std::string &busEntry)
{
    RunResult result;
    QTemporaryDir home; // made 0700
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    if (!home.isValid() || mkdir(QFile::encodeName(runtime).constData(), 0700) != 0) {
        result.problem = "no private folders";
        return result;
    }
    const std::string homePath = home.path().toStdString();
    const std::string runtimeEntry = "XDG_RUNTIME_DIR=" + runtime.toStdString();
    SpawnOptions options;
    options.env = { "HOME=" + homePath,
                    "XDG_CONFIG_HOME=" + homePath + "/config",
                    "XDG_CACHE_HOME=" + homePath + "/cache",
                    "XDG_DATA_HOME=" + homePath + "/data",
                    runtimeEntry,
                    busEntry,
                    "QT_QPA_PLATFORM=xcb" };

    Display *display = session.display();
    XSync(display, False);
    while (XPending(display)) {
        XEvent stale;
        XNextEvent(display, &stale);
    }

    const Clock::time_point start = Clock::now();
    const pid_t pid = Spawn(subject.argv, options);
    if (pid < 0) {
        result.problem = "cannot start";
        return result;
    }

    Window window = None;
    int width = 0, height = 0;
    Clock::time_point mapped;
    std::vector<std::pair<double, std::vector<unsigned long>>> samples;
    const Clock::time_point deadline = start + kShowTimeout;
    while (Clock::now() < deadline && (window == None || Clock::now() < mapped + kSettle)) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (window == None && event.type == MapNotify
                && WindowTitle(display, event.xmap.window) == subject.title) {
                result.mappedMs = MsSince(start);
                mapped = Clock::now();
                window = event.xmap.window;
                XWindowAttributes attributes;
                if (XGetWindowAttributes(display, window, &attributes)) {
                    width = attributes.width;
                    height = attributes.height;
                }
            }
        }
        if (window != None) {
            // Stamped as asked for: the server reads the screen after that.
            const double ms = MsSince(start);
            samples.emplace_back(ms, ReadRows(display, window, width, height));
        }
        pollfd ready { ConnectionNumber(display), POLLIN, 0 };
        poll(&ready, 1, 1);
    }

    if (window == None) {
        result.problem = "no window titled \"" + subject.title + "\" within "
            + std::to_string(kShowTimeout.count()) + " s";
    } else if (!samples.empty()) {
        const std::vector<unsigned long> &settled = samples.back().second;
        for (const auto &[ms, rows] : samples) {
            if (Same(rows, settled)) {
                result.paintedMs = ms;
                break;
            }
        }
        CloseWindow(display, window);
    }

    if (window == None || !Reaped(pid, kCloseTimeout)) {
        StopChild(pid);
        if (window != None)
            result.problem = "did not end when its window was closed";
    }
    const std::string left = EndLeftovers(runtimeEntry);
    if (!left.empty())
        result.problem += (result.problem.empty() ? "" : "; ") + left;
    return result;
}

struct Figures
{
    std::vector<double> mapped, painted;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void PrintRow(const char *name, const std::vector<double> &v)
{
    if (v.empty()) {
        std::printf("  %-24s     -\n", name);
        return;
    }
    std::printf("  %-24s %8.1f %8.1f %8.1f   (%zu runs)\n", name, Median(v),
                *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()),
                v.size());
}

int Runs()
{
    const char *text = std::getenv("BENCH_RUNS");
    const int runs = text ? std::atoi(text) : 9;
    return runs > 0 ? runs : 9;
}

} // namespace

int main()
{
    if (const std::string missing = XSession::Missing(WmKind::NoManager); !missing.empty()) {
        std::printf("start-up: skipped, %s\n", missing.c_str());
        return 0;
    }
    XSession session;
    if (const std::string problem = session.Start(QSize(1024, 768), WmKind::NoManager);
        !problem.empty()) {
        std::printf("start-up: %s\n", problem.c_str());
        return 1;
    }
    Display *display = session.display();
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

    QTemporaryDir busFolder;
    PrivateBus bus;
    const std::string busEntry = bus.Start(busFolder.path());

    const char *program = std::getenv("BENCH_STARTUP_PROGRAM");
    const std::vector<Subject> subjects {
        { "movarin", { program && *program ? program : MOVARIN_PROGRAM }, kMainTitle },
        { "bare Qt window", { BARE_WINDOW, kBareTitle }, kBareTitle },
    };
    const int runs = Runs();
    std::vector<Figures> figures(subjects.size());
    for (int run = -1; run < runs; ++run) {
        for (std::size_t s = 0; s < subjects.size(); ++s) {
            const RunResult result = RunOnce(session, subjects[s], busEntry);
            if (!result.problem.empty())
                std::printf("  warning: %s, run %d: %s\n", subjects[s].name, run + 1,
                            result.problem.c_str());
            if (run < 0) // warm-up: file caches, not counted
                continue;
            if (result.mappedMs)
                figures[s].mapped.push_back(*result.mappedMs);
            if (result.paintedMs)
                figures[s].painted.push_back(*result.paintedMs);
        }
    }

    std::printf("Start-up to the main window on screen: private Xvfb 1024x768, no window "
                "manager, %s,\n%d runs each, alternately, after one warm-up run each (ms from "
                "the process's start)\n",
                busEntry.find("disabled:") == std::string::npos ? "a private session bus"
                                                                : "no session bus",
                runs);
    std::printf("  %-24s %8s %8s %8s\n", "mapped", "median", "min", "max");
    for (std::size_t s = 0; s < subjects.size(); ++s)
        PrintRow(subjects[s].name, figures[s].mapped);
    std::printf("  %-24s %8s %8s %8s\n", "painted", "median", "min", "max");
    for (std::size_t s = 0; s < subjects.size(); ++s)
        PrintRow(subjects[s].name, figures[s].painted);
    const auto ratio = [](const std::vector<double> &a, const std::vector<double> &b) {
        return a.empty() || b.empty() ? 0.0 : Median(a) / Median(b);
    };
    std::printf("  ratio of medians, movarin / bare: mapped x%.2f, painted x%.2f\n",
                ratio(figures[0].mapped, figures[1].mapped),
                ratio(figures[0].painted, figures[1].painted));
    // Warnings are printed with their runs; only a program never seen is a failure.
    for (const Figures &f : figures)
        if (f.painted.empty())
            return 1;
    return 0;
}
