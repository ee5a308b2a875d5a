// The display goes away under a running program (the user logs out, the X server ends): the
// program ends by itself without a crash, stops its encoder and leaves no tool file behind. With
// no session bus on the desktop, it never has one autolaunched for the display either (such a
// bus outlives the program and writes into the tool folder, which is $XDG_RUNTIME_DIR).

// gtest before Xlib: Xlib's None macro would break gtest's headers.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <csignal>

#include <sys/wait.h>

#include "ChildProcess.h"
#include "ProgramRun.h"
#include "XSession.h"

namespace {

struct LossCase
{
    const char *name;
    bool duringConversion; // the stand-in job program instead of the program itself
};

void PrintTo(const LossCase &c, std::ostream *os)
{
    *os << c.name;
}

class DisplayLoss : public testing::TestWithParam<LossCase>
{
protected:
    void TearDown() override { StopChild(m_program); }

    pid_t m_program = -1;
};

bool MainWindowShown(Display *display)
{
    for (const ClientWindow &w : ClientWindows(display))
        if (w.viewable && w.title == kMainTitle)
            return true;
    return false;
}

// A session bus that dbus-launch autolaunched for a display publishes its address there, on a
// window of its own under the root.
bool BusPublishedOn(Display *display)
{
    const Atom address = XInternAtom(display, "_DBUS_SESSION_BUS_ADDRESS", True);
    if (address == None) // never named on this server
        return false;
    for (const Window window : ChildWindows(display, DefaultRootWindow(display))) {
        int count = 0;
        Atom *atoms = XListProperties(display, window, &count);
        const bool published = atoms && std::find(atoms, atoms + count, address) != atoms + count;
        if (atoms)
            XFree(atoms);
        if (published)
            return true;
    }
    return false;
}

// What the program itself writes in its tool folder: the tools and the threading library (and
// their half-written copies, named after them), the journals of its temporary outputs.
bool IsProgramFile(const QString &name)
{
    for (const char *own :
         { "KWConvert.exe", "KWPlay.exe", "KWProbe.exe", "pthreadGC2.dll", "partial-" })
        if (name.startsWith(QLatin1String(own)))
            return true;
    return false;
}

// The folders of the program's copies in a private tool folder ("copy-<pid>-<n>").
QStringList CopyFoldersUnder(const QString &toolFolder)
{
    QStringList folders;
    const QDir top(toolFolder);
    for (const QString &name : top.entryList({ "copy-*" }, QDir::Dirs | QDir::NoDotAndDotDot))
        folders << top.filePath(name);
    return folders;
}

// Where a copy's encoder runs from.
QStringList EncoderPathsUnder(const QString &toolFolder)
{
    QStringList paths;
    for (const QString &copy : CopyFoldersUnder(toolFolder))
        paths << QDir(copy).filePath("KWConvert.exe");
    return paths;
}

} // namespace

TEST_P(DisplayLoss, ProgramEndsCleanly)
{
    const LossCase &c = GetParam();
    if (const std::string missing = XSession::Missing(WmKind::NoManager); !missing.empty())
        GTEST_SKIP() << missing;
    XSession session;
    ASSERT_EQ(session.Start(QSize(1024, 768), WmKind::NoManager), "");

    ProgramFolders folders;
    const QString input = folders.work.filePath("in.avi");
    const QString output = folders.work.filePath("out.flv");
    {
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(100000, 'v'));
    }
    std::vector<std::string> env = folders.Environment();
    env.push_back("DISPLAY=" + session.name());
    env.push_back("QT_QPA_PLATFORM="); // the program's own choice
    env.push_back("DBUS_SESSION_BUS_ADDRESS="); // a desktop without a session bus
    env.push_back("FAKE_ENCODER_HANG=1");
    env.push_back("FAKE_ENCODER_LINES=frame=1 size=      10kB time=0.1\\r");
    const std::vector<std::string> argv = c.duringConversion
        ? std::vector<std::string> { PROGRAM_WITH_JOB, FAKE_ENCODER, input.toStdString(),
                                     output.toStdString() }
        : std::vector<std::string> { MOVARIN_PROGRAM };
    SpawnOptions options;
    options.env = env;
    m_program = Spawn(argv, options);
    ASSERT_GT(m_program, 0);

    QString encoderPath;
    std::vector<pid_t> encoders;
    ASSERT_TRUE(WaitUntil(
        [&] {
            encoders.clear();
            for (const QString &path : EncoderPathsUnder(folders.runtime.path()))
                if (const std::vector<pid_t> running = ProcessesRunning(path); !running.empty()) {
                    encoderPath = path;
                    encoders = running;
                }
            return MainWindowShown(session.display()) && (!c.duringConversion || !encoders.empty());
        },
        std::chrono::seconds(60)))
        << "the main window (and the conversion) did not start";
    // Qt opens the session bus when the first window shows.
    EXPECT_FALSE(BusPublishedOn(session.display())) << "a session bus was autolaunched";
    if (c.duringConversion) {
        // The encoder writes to a temporary output next to the chosen one.
        EXPECT_TRUE(WaitUntil([&] {
            return QDir(folders.work.path()).entryList(QDir::Files | QDir::Hidden).size() > 1;
        }));
    }

    session.StopServer();
    const std::optional<int> status = WaitEnd(m_program, std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << "the program goes on without its display";
    m_program = -1;
    EXPECT_TRUE(WIFEXITED(*status)) << DescribeStatus(*status);

    QStringList programFiles = folders.ToolFolderEntries();
    for (const QString &copy : CopyFoldersUnder(folders.runtime.path()))
        programFiles
            += QDir(copy).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    programFiles.removeIf([](const QString &name) { return !IsProgramFile(name); });
    EXPECT_EQ(programFiles.join(' ').toStdString(), "");
    EXPECT_EQ(
        QDir(folders.work.path()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString(),
        "in.avi");
    for (pid_t encoder : encoders) {
        EXPECT_TRUE(WaitUntil([&] { return !ProcessAlive(encoder); }))
            << "encoder " << encoder << " still runs";
        const std::vector<pid_t> left = ProcessesRunning(encoderPath);
        if (std::find(left.begin(), left.end(), encoder) != left.end())
            kill(encoder, SIGKILL); // never left behind by a failing test
    }
}

INSTANTIATE_TEST_SUITE_P(Session, DisplayLoss,
                         testing::Values(LossCase { "Idle", false },
                                         LossCase { "DuringConversion", true }),
                         [](const testing::TestParamInfo<LossCase> &info) {
                             return std::string(info.param.name);
                         });
