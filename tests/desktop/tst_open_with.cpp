// "Open with" while the program runs: a second start hands its files to the running copy over a
// private session bus and ends; the copy takes them as its input when idle, after the video
// under way when busy. A caller on the bus can only name local files. Without a session bus
// each copy works alone.
#include "BusDaemon.h"
#include "ProcessTable.h"
#include "UOpenWith.h"
#include "UOutputFile.h"
#include "USingleWindow.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

namespace {

const int kStartMs = 60000; // the program's start under the sanitizers
const int kLineMs = 20000;

// One run of the program (or of its watched start), with what it printed line by line.
class Copy
{
public:
    Copy(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
    {
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.setProcessEnvironment(env);
        m_process.start();
    }
    ~Copy()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    // The first line not yet taken that starts with prefix (printed already, or within
    // timeoutMs), taken now: the rest of it, or nothing when none came.
    std::optional<QString> Next(const QString &prefix, int timeoutMs = kLineMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).chopped(1);
                m_seen << line;
                m_untaken << line;
            }
            for (qsizetype i = 0; i < m_untaken.size(); ++i)
                if (m_untaken[i].startsWith(prefix))
                    return m_untaken.takeAt(i).mid(prefix.size());
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return std::nullopt;
            m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        }
    }
    // Every line read so far, for a failure's message.
    std::string Seen() const { return m_seen.join(QStringLiteral(" | ")).toStdString(); }
    // The exit code once it has ended within timeoutMs, else nothing.
    std::optional<int> End(int timeoutMs = kLineMs)
    {
        if (!m_process.waitForFinished(timeoutMs) || m_process.exitStatus() != QProcess::NormalExit)
            return std::nullopt;
        return m_process.exitCode();
    }
    bool Runs() const { return m_process.state() == QProcess::Running; }
    QString Errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QStringList m_seen;
    QStringList m_untaken;
};

class OpenWith : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config.isValid() && runtime.isValid() && work.isValid());
        env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    }
    void TearDown() override
    {
        copies.clear();
        // No stand-in encoder outlives a failing test.
        for (const pid_t pid : WithArgument(ScanProcesses(), work.path()))
            ::kill(pid, SIGKILL);
    }
    // Starts the private bus; false (the test skipped) when dbus-daemon is missing.
    bool StartBus()
    {
        const QString failure = bus.Start();
        if (!failure.isEmpty())
            return false;
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.Address());
        return true;
    }
    QString Video(const QString &name)
    {
        const QString path = work.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(QByteArray(1000, 'v')) == 1000);
        return path;
    }
    Copy &Watched(const QStringList &arguments = {})
    {
        copies.push_back(
            std::make_unique<Copy>(QStringLiteral(OPEN_WATCH_PROGRAM), arguments, env));
        return *copies.back();
    }
    Copy &Program(const QStringList &arguments)
    {
        copies.push_back(std::make_unique<Copy>(QStringLiteral(MOVARIN_PROGRAM), arguments, env));
        return *copies.back();
    }

    QTemporaryDir config, runtime, work;
    QProcessEnvironment env;
    BusDaemon bus;
    std::vector<std::unique_ptr<Copy>> copies; // stopped before the bus
};

// The stand-in encoders (not the prober's runs) converting input to a temporary output in
// folder. Paths reach the tools as "file:" URLs.
std::vector<pid_t> EncodersOf(const QString &input, const QString &folder)
{
    const QString scheme = QStringLiteral("file:");
    std::vector<pid_t> found;
    for (const ProcessEntry &entry : ScanProcesses()) {
        if (entry.exeName != QStringLiteral("KWConvert.exe")
            || !entry.arguments.contains(scheme + input))
            continue;
        for (const QString &argument : entry.arguments) {
            const QFileInfo path(argument.mid(scheme.size()));
            if (argument.startsWith(scheme) && path.path() == folder
                && IsTemporaryOutputName(path.fileName()))
                found.push_back(entry.pid);
        }
    }
    return found;
}

} // namespace

TEST(OpenWithUris, OnlyLocalFilesAreTaken)
{
    const QStringList uris {
        QStringLiteral("file:///home/ana/plage%20d%27%C3%A9t%C3%A9.mp4"),
        QStringLiteral("file://localhost/home/ana/port.mov"),
        QStringLiteral("file:///home/ana/../ana/vid%C3%A9o.avi"),
        QStringLiteral("http://example.org/home/ana/x.mp4"),
        QStringLiteral("sftp://serveur/home/ana/x.mp4"),
        QStringLiteral("file://serveur/home/ana/x.mp4"), // another machine's
        QStringLiteral("file:///home/ana/x.mp4?y=1"),
        QStringLiteral("file:///home/ana/x.mp4#y"),
        QStringLiteral("file:///home/ana%2F..%2F..%2Fetc/x.mp4"), // an escaped '/'
        QStringLiteral("file:///home/ana/x%00.mp4"),
        QStringLiteral("/home/ana/x.mp4"), // no URI
        QStringLiteral("x.mp4"),
        QStringLiteral(""),
    };
    EXPECT_EQ(LocalFilesOfUris(uris),
              (QStringList { QStringLiteral("/home/ana/plage d'été.mp4"),
                             QStringLiteral("/home/ana/port.mov"),
                             QStringLiteral("/home/ana/vidéo.avi") }));
    // What a start sends comes back as the same paths, whatever their characters.
    const QStringList files { QStringLiteral("/tmp/a b#c?d%e.mp4"),
                              QStringLiteral("/tmp/été.mkv") };
    EXPECT_EQ(LocalFilesOfUris(UrisOfFiles(files)), files);
}

TEST(OpenWithUris, StatusSaysWhatBecameOfTheFiles)
{
    EXPECT_EQ(ReceivedFilesText({ QStringLiteral("/v/plage.mp4") }, {}, {}),
              QStringLiteral("Fichier reçu : plage.mp4"));
    EXPECT_EQ(ReceivedFilesText({ QStringLiteral("/v/a.mp4"), QStringLiteral("/v/b.mp4") }, {}, {}),
              QStringLiteral("Fichiers reçus : 2"));
    EXPECT_EQ(ReceivedFilesText({}, { QStringLiteral("/v/port.mov") }, {}),
              QStringLiteral("port.mov sera convertie après la vidéo en cours."));
    EXPECT_EQ(ReceivedFilesText({}, { QStringLiteral("/v/a.mp4"), QStringLiteral("/v/b.mp4") },
                                { QStringLiteral("/v/c.mp4") }),
              QStringLiteral("2 vidéos seront converties après la vidéo en cours. "
                             "c.mp4 sera proposée à la fin de la conversion."));
}

TEST_F(OpenWith, ASecondStartHandsItsFilesToTheRunningCopy)
{
    if (!StartBus())
        GTEST_SKIP() << "dbus-daemon is not installed";
    Copy &first = Watched();
    ASSERT_TRUE(first.Next(QStringLiteral("shown"), kStartMs)) << first.Seen();
    ASSERT_TRUE(first.Next(QStringLiteral("status: Prêt."))) << first.Seen();

    const QString plage = Video(QStringLiteral("plage d'été.mp4"));
    Copy &second = Program({ plage });
    EXPECT_EQ(second.End(kStartMs), 0) << second.Errors().toStdString();
    EXPECT_EQ(first.Next(QStringLiteral("input: ")), plage) << first.Seen();
    EXPECT_EQ(first.Next(QStringLiteral("status: ")),
              QStringLiteral("Fichier reçu : plage d'été.mp4"))
        << first.Seen();

    // Several files make a batch in the same window.
    const QString port = Video(QStringLiteral("port.mov"));
    const QString quai = Video(QStringLiteral("quai.mkv"));
    Copy &third = Program({ port, quai });
    EXPECT_EQ(third.End(kStartMs), 0) << third.Errors().toStdString();
    EXPECT_EQ(first.Next(QStringLiteral("input: ")),
              QStringLiteral("2 vidéos : port.mov, quai.mkv"))
        << first.Seen();
    EXPECT_EQ(first.Next(QStringLiteral("status: ")), QStringLiteral("Fichiers reçus : 2"))
        << first.Seen();

    // Without files, the start only brings the window forward.
    Copy &fourth = Program({});
    EXPECT_EQ(fourth.End(kStartMs), 0) << fourth.Errors().toStdString();
    EXPECT_TRUE(first.Runs());
}

TEST_F(OpenWith, ACallerOnTheBusCanOnlyNameLocalFiles)
{
    if (!StartBus())
        GTEST_SKIP() << "dbus-daemon is not installed";
    Copy &first = Watched();
    ASSERT_TRUE(first.Next(QStringLiteral("shown"), kStartMs)) << first.Seen();

    QDBusConnection connection
        = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("open-with-caller"));
    ASSERT_TRUE(connection.isConnected());
    const auto open = [&](const QStringList &uris) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QString::fromLatin1(kApplicationBusName), QString::fromLatin1(kApplicationObjectPath),
            QStringLiteral("org.freedesktop.Application"), QStringLiteral("Open"));
        call << uris << QVariantMap();
        return connection.call(call, QDBus::Block, kLineMs);
    };
    const QString real = Video(QStringLiteral("vraie.mp4"));
    const QString absent = work.filePath(QStringLiteral("absente.mp4"));
    const QDBusMessage refused = open(
        { QStringLiteral("http://example.org") + real, QStringLiteral("file://serveur") + real,
          QStringLiteral("file://") + real + QStringLiteral("?x"),
          QUrl::fromLocalFile(absent).toString(), QUrl::fromLocalFile(work.path()).toString() });
    EXPECT_EQ(refused.type(), QDBusMessage::ReplyMessage) << refused.errorMessage().toStdString();
    // The next input the window takes is the file named properly, not one of those.
    const QDBusMessage taken = open({ QUrl::fromLocalFile(real).toString() });
    EXPECT_EQ(taken.type(), QDBusMessage::ReplyMessage) << taken.errorMessage().toStdString();
    EXPECT_EQ(first.Next(QStringLiteral("input: ")), real) << first.Seen();

    QDBusMessage action = QDBusMessage::createMethodCall(
        QString::fromLatin1(kApplicationBusName), QString::fromLatin1(kApplicationObjectPath),
        QStringLiteral("org.freedesktop.Application"), QStringLiteral("ActivateAction"));
    action << QStringLiteral("quit") << QVariantList() << QVariantMap();
    EXPECT_EQ(connection.call(action, QDBus::Block, kLineMs).type(), QDBusMessage::ErrorMessage);
    EXPECT_TRUE(first.Runs());
    QDBusConnection::disconnectFromBus(QStringLiteral("open-with-caller"));
}

// During a conversion the file goes after the video under way, into its folder.
TEST_F(OpenWith, ABusyCopyConvertsTheFileAfterTheVideoUnderWay)
{
    if (!StartBus())
        GTEST_SKIP() << "dbus-daemon is not installed";
    env.insert(QStringLiteral("FAKE_ENCODER_HANG"), QStringLiteral("1"));
    env.insert(QStringLiteral("FAKE_ENCODER_LINES"),
               QStringLiteral("frame=1 size=      10kB time=00:00:00.10\\r"));
    const QString input = Video(QStringLiteral("en-cours.avi"));
    Copy &first = Watched({ QStringLiteral("--with-job"), QStringLiteral(FAKE_ENCODER), input,
                            work.filePath(QStringLiteral("en-cours.mp4")) });
    ASSERT_TRUE(first.Next(QStringLiteral("shown"), kStartMs)) << first.Seen();
    ASSERT_EQ(first.Next(QStringLiteral("input: ")), input) << first.Seen();
    std::vector<pid_t> encoders;
    ASSERT_TRUE(WaitUntil(
        [&] {
            encoders = EncodersOf(input, work.path());
            return !encoders.empty();
        },
        kStartMs))
        << "the first video's encoder did not start";

    const QString next = Video(QStringLiteral("suivante.mov"));
    Copy &second = Program({ next });
    EXPECT_EQ(second.End(kStartMs), 0) << second.Errors().toStdString();
    EXPECT_EQ(first.Next(QStringLiteral("status: suivante.mov")),
              QStringLiteral(" sera convertie après la vidéo en cours."))
        << first.Seen();
    EXPECT_FALSE(first.Next(QStringLiteral("input: "), 0)) << "the field of a busy window changed";

    // The video under way ends (its encoder fails); the handed-over one is the next of the
    // course, written beside the first one's output.
    for (const pid_t encoder : encoders)
        ::kill(encoder, SIGKILL);
    EXPECT_TRUE(first.Next(QStringLiteral("status: Vidéo 2/2 · suivante.mov"))) << first.Seen();
    EXPECT_TRUE(WaitUntil([&] { return !EncodersOf(next, work.path()).empty(); }, kLineMs))
        << "no encoder converts the handed-over video beside the first video's output";
}

TEST_F(OpenWith, WithoutASessionBusEachCopyWorksAlone)
{
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); // and no bus in the runtime folder
    Copy &first = Watched();
    ASSERT_TRUE(first.Next(QStringLiteral("shown"), kStartMs)) << first.Seen();
    const QString plage = Video(QStringLiteral("plage.mp4"));
    Copy &second = Watched({ plage });
    EXPECT_TRUE(second.Next(QStringLiteral("shown"), kStartMs)) << second.Seen();
    EXPECT_EQ(second.Next(QStringLiteral("input: ")), plage) << second.Seen();
    EXPECT_TRUE(first.Runs());
    EXPECT_TRUE(second.Runs());
    EXPECT_FALSE(first.Next(QStringLiteral("input: "), 0)) << first.Seen();
}

// A desktop that opens the entry through its bus name (DBusActivatable) has the bus start the
// program by its service file when no copy runs; the call that started it brings the files.
TEST_F(OpenWith, TheBusStartsTheProgramForACallWhenNoCopyRuns)
{
    const QString daemon = BusDaemon::Program();
    if (daemon.isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    const QString services = work.filePath(QStringLiteral("services"));
    const QString told = work.filePath(QStringLiteral("told.txt"));
    ASSERT_TRUE(QDir().mkpath(services));
    {
        // As the installed service file, with what the started copy shows written to a file.
        QFile service(services + QStringLiteral("/io.github.movarin.Movarin.service"));
        ASSERT_TRUE(service.open(QIODevice::WriteOnly));
        service.write(
            QStringLiteral("[D-BUS Service]\nName=io.github.movarin.Movarin\n"
                           "Exec=/bin/sh -c 'exec \"%1\" --gapplication-service >\"%2\"'\n")
                .arg(QStringLiteral(OPEN_WATCH_PROGRAM), told)
                .toUtf8());
        QFile config(work.filePath(QStringLiteral("bus.conf")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // The session bus of the system's own configuration, with one more service folder.
        config.write(QStringLiteral("<busconfig><include>/usr/share/dbus-1/session.conf</include>"
                                    "<servicedir>%1</servicedir></busconfig>\n")
                         .arg(services)
                         .toUtf8());
    }
    QProcess bus;
    bus.setProcessEnvironment(env); // the started program's
    bus.start(daemon,
              { QStringLiteral("--config-file=") + work.filePath(QStringLiteral("bus.conf")),
                QStringLiteral("--print-address"), QStringLiteral("--nofork") });
    ASSERT_TRUE(bus.waitForStarted(kLineMs));
    const auto stop = qScopeGuard([&] {
        // The started program is the bus's child, not this process's.
        QFile file(told);
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray &line : file.readAll().split('\n'))
                if (line.startsWith("pid: ") && line.mid(5).toInt() > 0
                    && ExecutableOf(line.mid(5).toInt())
                           .endsWith(QStringLiteral("desktop_open_watch")))
                    ::kill(line.mid(5).toInt(), SIGKILL);
        bus.terminate();
        if (!bus.waitForFinished(5000))
            bus.kill();
        bus.waitForFinished(2000);
    });
    while (!bus.canReadLine() && bus.waitForReadyRead(kLineMs)) { }
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    ASSERT_FALSE(address.isEmpty());

    QDBusConnection connection
        = QDBusConnection::connectToBus(address, QStringLiteral("open-with-activation"));
    ASSERT_TRUE(connection.isConnected());
    const QString plage = Video(QStringLiteral("plage.mp4"));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kApplicationBusName), QString::fromLatin1(kApplicationObjectPath),
        QStringLiteral("org.freedesktop.Application"), QStringLiteral("Open"));
    call << QStringList { QUrl::fromLocalFile(plage).toString() } << QVariantMap();
    const QDBusMessage reply = connection.call(call, QDBus::Block, kStartMs);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    QStringList lines;
    EXPECT_TRUE(WaitUntil(
        [&] {
            QFile file(told);
            lines = file.open(QIODevice::ReadOnly)
                ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))
                : QStringList();
            return lines.contains(QStringLiteral("input: ") + plage);
        },
        kLineMs))
        << lines.join(QStringLiteral(" | ")).toStdString();
    QDBusConnection::disconnectFromBus(QStringLiteral("open-with-activation"));
}
