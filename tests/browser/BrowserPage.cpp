#include "BrowserPage.h"

#include "ChildProcess.h"
#include "Clip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Loads the source into the page's <video>, plays it fast to its end, seeks to the middle and
// resolves with what the element showed. Every wait ends with the overall timer: the page then
// resolves with what it has, so a stalled video is reported, never waited on for ever.
const char kPlayScript[] = R"JS(
(args) => new Promise((resolve) => {
    const video = document.getElementById('video');
    const facts = { canPlayType: video.canPlayType(args.type), videoWidth: 0, videoHeight: 0,
                    duration: -1, ended: false, seeked: false, seekedTo: -1, errorCode: 0,
                    errorMessage: '', timedOut: false };
    let done = false;
    const finish = () => {
        if (done)
            return;
        done = true;
        facts.videoWidth = video.videoWidth;
        facts.videoHeight = video.videoHeight;
        facts.duration = Number.isFinite(video.duration) ? video.duration : -1;
        video.pause();
        resolve(facts);
    };
    setTimeout(() => { facts.timedOut = true; finish(); }, args.timeoutMs);
    video.addEventListener('error', () => {
        facts.errorCode = video.error ? video.error.code : -1;
        facts.errorMessage = video.error ? video.error.message : '';
        finish();
    });
    video.addEventListener('loadedmetadata', () => {
        video.playbackRate = args.rate;
        video.play().catch((e) => { facts.errorMessage = String(e); finish(); });
    });
    video.addEventListener('ended', () => {
        facts.ended = true;
        video.currentTime = Number.isFinite(video.duration) ? video.duration / 2 : 0;
    });
    video.addEventListener('seeked', () => {
        if (!facts.ended)
            return;
        facts.seeked = true;
        facts.seekedTo = video.currentTime;
        finish();
    });
    video.src = args.url;
})
)JS";

// Puts a <video> with a default subtitle track in the page, and resolves with the track's cues
// once the track has loaded (or failed) and the video's length is known; the overall timer ends
// every wait.
const char kTrackScript[] = R"JS(
(args) => new Promise((resolve) => {
    const facts = { loaded: false, failed: false, mode: '', cues: [], duration: -1, errorCode: 0,
                    timedOut: false };
    const video = document.createElement('video');
    video.muted = true;
    video.preload = 'auto';
    const track = document.createElement('track');
    track.kind = 'subtitles';
    track.default = true;
    track.src = args.trackUrl;
    video.appendChild(track);
    let done = false, metadata = false, trackEnded = false;
    const finish = () => {
        if (done)
            return;
        done = true;
        facts.duration = Number.isFinite(video.duration) ? video.duration : -1;
        const tracks = video.textTracks;
        if (tracks.length > 0) {
            facts.mode = tracks[0].mode;
            for (const cue of Array.from(tracks[0].cues || []))
                facts.cues.push({ start: cue.startTime, end: cue.endTime, text: cue.text });
        }
        resolve(facts);
    };
    const both = () => { if (metadata && trackEnded) finish(); };
    setTimeout(() => { facts.timedOut = true; finish(); }, args.timeoutMs);
    track.addEventListener('load', () => { facts.loaded = true; trackEnded = true; both(); });
    track.addEventListener('error', () => { facts.failed = true; trackEnded = true; both(); });
    video.addEventListener('loadedmetadata', () => { metadata = true; both(); });
    video.addEventListener('error', () => {
        facts.errorCode = video.error ? video.error.code : -1;
        finish();
    });
    video.src = args.videoUrl;
    document.body.appendChild(video);
})
)JS";

// Chromium plays at most 16 times real time; 8 keeps each clip to a fraction of a second while
// the decoder still shows every picture on two busy cores.
constexpr double kPlaybackRate = 8;

// The browser's own log, for a problem's text: its last lines, where a crash says why.
QString LogTail(const QString &logPath)
{
    QFile log(logPath);
    if (!log.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = log.readAll();
    return QString::fromUtf8(all.right(1500)).trimmed();
}

// ffprobe's compact lines ("key=value|key=value") as one table per stream.
QList<QHash<QString, QString>> ProbedStreams(const QString &path)
{
    QList<QHash<QString, QString>> streams;
    const QString report
        = ProbeStreams(path, QStringLiteral("stream=codec_type,codec_name,profile,level"));
    for (const QString &line : report.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QHash<QString, QString> entries;
        for (const QString &pair : line.trimmed().split(QLatin1Char('|'))) {
            const qsizetype equals = pair.indexOf(QLatin1Char('='));
            if (equals > 0)
                entries.insert(pair.left(equals), pair.mid(equals + 1));
        }
        streams << entries;
    }
    return streams;
}

// The codec names of RFC 6381 that Chromium knows, for the codecs our outputs carry; empty for
// any other, which then leaves the type without codecs (the browser can only say "maybe").
QString CodecName(const QHash<QString, QString> &stream)
{
    const QString codec = stream.value(QStringLiteral("codec_name"));
    const QString profile = stream.value(QStringLiteral("profile"));
    if (codec == QLatin1String("h264")) {
        // profile_idc and the constraint flags, as avc1 names them.
        static const QHash<QString, QString> profiles = {
            { QStringLiteral("Constrained Baseline"), QStringLiteral("4240") },
            { QStringLiteral("Baseline"), QStringLiteral("4200") },
            { QStringLiteral("Main"), QStringLiteral("4D00") },
            { QStringLiteral("High"), QStringLiteral("6400") },
            { QStringLiteral("High 10"), QStringLiteral("6E00") },
            { QStringLiteral("High 4:2:2"), QStringLiteral("7A00") },
            { QStringLiteral("High 4:4:4 Predictive"), QStringLiteral("F400") },
        };
        bool levelOk = false;
        const int level = stream.value(QStringLiteral("level")).toInt(&levelOk);
        if (!profiles.contains(profile) || !levelOk || level <= 0 || level > 255)
            return {};
        return QStringLiteral("avc1.") + profiles.value(profile)
            + QStringLiteral("%1").arg(level, 2, 16, QLatin1Char('0')).toUpper();
    }
    if (codec == QLatin1String("aac")) {
        if (profile == QLatin1String("LC"))
            return QStringLiteral("mp4a.40.2");
        if (profile == QLatin1String("HE-AAC"))
            return QStringLiteral("mp4a.40.5");
        if (profile == QLatin1String("HE-AACv2"))
            return QStringLiteral("mp4a.40.29");
        return {};
    }
    if (codec == QLatin1String("vp9")) {
        // The short name stands for profile 0, 8 bits: the only one every browser decodes.
        return profile == QLatin1String("Profile 0") ? QStringLiteral("vp9") : QString();
    }
    if (codec == QLatin1String("av1")) {
        // av01.<profile>.<level><tier>.<bit depth>: Main profile, main tier, 8 bits, as written.
        bool levelOk = false;
        const int level = stream.value(QStringLiteral("level")).toInt(&levelOk);
        if (profile != QLatin1String("Main") || !levelOk || level < 0 || level > 31)
            return {};
        return QStringLiteral("av01.0.%1M.08").arg(level, 2, 10, QLatin1Char('0'));
    }
    if (codec == QLatin1String("vp8") || codec == QLatin1String("opus")
        || codec == QLatin1String("vorbis"))
        return codec;
    return {};
}

} // namespace

bool BrowserAvailable()
{
    return QFileInfo(QStringLiteral(BROWSER_PROGRAM)).isExecutable();
}

QString BrowserMediaType(const QString &videoPath)
{
    const QString extension = QFileInfo(videoPath).suffix().toLower();
    QString container;
    if (extension == QLatin1String("mp4"))
        container = QStringLiteral("video/mp4");
    else if (extension == QLatin1String("webm"))
        container = QStringLiteral("video/webm");
    else if (extension == QLatin1String("flv"))
        return QStringLiteral("video/x-flv"); // no browser has codec names for it
    else
        return {};
    const QList<QHash<QString, QString>> streams = ProbedStreams(videoPath);
    if (streams.isEmpty())
        return {};
    QStringList codecs;
    for (const QHash<QString, QString> &stream : streams) {
        const QString name = CodecName(stream);
        if (name.isEmpty())
            return container; // a codec without a name: the container alone
        codecs << name;
    }
    return container + QStringLiteral("; codecs=\"") + codecs.join(QStringLiteral(", "))
        + QLatin1Char('"');
}

struct TBrowserPage::TPrivate
{
    QTemporaryDir root; // profile/, the page and the browser's log
    pid_t pid = -1;
    int channel = -1; // our end of the socket that is the browser's descriptors 3 and 4
    QByteArray received; // bytes after the last complete message
    int lastId = 0;
    QList<QJsonObject> events; // events read while waiting for an answer
    QString session;

    QString LogPath() const { return root.filePath(QStringLiteral("browser.log")); }
    bool readFiles = false; // pages from files read other files (LetPagesReadFiles)

    // The problem's text with the end of the browser's log.
    QString WithLog(const QString &text) const
    {
        const QString tail = LogTail(LogPath());
        return tail.isEmpty() ? text : text + QStringLiteral("\nbrowser log:\n") + tail;
    }

    bool SendMessage(const QJsonObject &message, Clock::time_point deadline, QString *problem)
    {
        QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact);
        bytes.append('\0');
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = send(channel, bytes.constData() + sent, size_t(bytes.size() - sent),
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                sent += n;
                continue;
            }
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                *problem = WithLog(QStringLiteral("the browser no longer reads its commands"));
                return false;
            }
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            pollfd wait = { channel, POLLOUT, 0 };
            if (left.count() <= 0 || poll(&wait, 1, int(left.count())) == 0) {
                *problem = WithLog(QStringLiteral("the browser took no command in time"));
                return false;
            }
        }
        return true;
    }

    // The next message, or none when the browser closed its end or said nothing in time.
    std::optional<QJsonObject> ReadMessage(Clock::time_point deadline, QString *problem)
    {
        for (;;) {
            const qsizetype end = received.indexOf('\0');
            if (end >= 0) {
                const QByteArray text = received.left(end);
                received.remove(0, end + 1);
                QJsonParseError error;
                const QJsonDocument document = QJsonDocument::fromJson(text, &error);
                if (!document.isObject()) {
                    *problem = QStringLiteral("the browser sent no JSON object: ")
                        + QString::fromUtf8(text.left(200));
                    return std::nullopt;
                }
                return document.object();
            }
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            pollfd wait = { channel, POLLIN, 0 };
            const int ready = left.count() > 0 ? poll(&wait, 1, int(left.count())) : 0;
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0) {
                *problem = WithLog(QStringLiteral("the browser did not answer in time"));
                return std::nullopt;
            }
            char chunk[65536];
            const ssize_t n = recv(channel, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0) {
                *problem = WithLog(QStringLiteral("the browser ended"));
                return std::nullopt;
            }
            received.append(chunk, n);
        }
    }

    // Sends one command (to the page's session when there is one) and returns its result; the
    // events that come before the answer are kept for WaitEvent.
    std::optional<QJsonObject> Command(const QString &method, const QJsonObject &params,
                                       milliseconds timeout, QString *problem)
    {
        const auto deadline = Clock::now() + timeout;
        const int id = ++lastId;
        QJsonObject message { { QStringLiteral("id"), id },
                              { QStringLiteral("method"), method },
                              { QStringLiteral("params"), params } };
        if (!session.isEmpty())
            message.insert(QStringLiteral("sessionId"), session);
        if (!SendMessage(message, deadline, problem))
            return std::nullopt;
        for (;;) {
            const std::optional<QJsonObject> answer = ReadMessage(deadline, problem);
            if (!answer)
                return std::nullopt;
            if (answer->contains(QStringLiteral("method"))) {
                events << *answer;
                continue;
            }
            if (answer->value(QStringLiteral("id")).toInt() != id)
                continue;
            if (answer->contains(QStringLiteral("error"))) {
                *problem = method + QStringLiteral(" failed: ")
                    + QString::fromUtf8(
                               QJsonDocument(answer->value(QStringLiteral("error")).toObject())
                                   .toJson(QJsonDocument::Compact));
                return std::nullopt;
            }
            return answer->value(QStringLiteral("result")).toObject();
        }
    }

    // Waits for an event of the page's session.
    bool WaitEvent(const QString &method, milliseconds timeout, QString *problem)
    {
        const auto deadline = Clock::now() + timeout;
        const auto matches = [&](const QJsonObject &event) {
            return event.value(QStringLiteral("method")).toString() == method
                && event.value(QStringLiteral("sessionId")).toString() == session;
        };
        for (qsizetype i = 0; i < events.size(); ++i) {
            if (matches(events.at(i))) {
                events.remove(0, i + 1);
                return true;
            }
        }
        events.clear();
        for (;;) {
            const std::optional<QJsonObject> message = ReadMessage(deadline, problem);
            if (!message) {
                *problem
                    = QStringLiteral("waiting for ") + method + QStringLiteral(": ") + *problem;
                return false;
            }
            if (matches(*message))
                return true;
        }
    }

    // Runs script (a function of one argument) on a fresh page with args as a JSON literal (a
    // path's quotes or backslashes stay data), and gives the object its promise resolved to.
    // The page resolves by its own timer; pageTimeout bounds a browser that hangs.
    std::optional<QJsonObject> RunOnFreshPage(const char *script, const QJsonObject &args,
                                              milliseconds pageTimeout, QString *problem)
    {
        if (session.isEmpty()) {
            *problem = QStringLiteral("the browser was not started");
            return std::nullopt;
        }
        // A fresh page for every file, so that nothing of the last one stays in the element.
        const QString pageUrl = QUrl::fromLocalFile(root.filePath(QStringLiteral("page.html")))
                                    .toString(QUrl::FullyEncoded);
        events.clear();
        if (!Command(QStringLiteral("Page.navigate"), { { QStringLiteral("url"), pageUrl } },
                     std::chrono::seconds(30), problem)
            || !WaitEvent(QStringLiteral("Page.loadEventFired"), std::chrono::seconds(30), problem))
            return std::nullopt;
        const QString expression = QStringLiteral("(") + QString::fromUtf8(script)
            + QStringLiteral(")(")
            + QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact))
            + QLatin1Char(')');
        const std::optional<QJsonObject> result
            = Command(QStringLiteral("Runtime.evaluate"),
                      { { QStringLiteral("expression"), expression },
                        { QStringLiteral("awaitPromise"), true },
                        { QStringLiteral("returnByValue"), true } },
                      pageTimeout + std::chrono::seconds(15), problem);
        if (!result)
            return std::nullopt;
        if (result->contains(QStringLiteral("exceptionDetails"))) {
            *problem
                = QStringLiteral("the page's script failed: ")
                + QString::fromUtf8(
                      QJsonDocument(result->value(QStringLiteral("exceptionDetails")).toObject())
                          .toJson(QJsonDocument::Compact));
            return std::nullopt;
        }
        return result->value(QStringLiteral("result"))
            .toObject()
            .value(QStringLiteral("value"))
            .toObject();
    }

    // True once the browser has ended; it stays unreaped (a zombie keeps its process group's
    // number ours) until Stop reaps it.
    bool EndedBefore(Clock::time_point deadline)
    {
        for (;;) {
            siginfo_t info {};
            const int done = waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
            if ((done == 0 && info.si_pid == pid) || (done < 0 && errno != EINTR))
                return true;
            if (Clock::now() >= deadline)
                return false;
            QThread::msleep(20);
        }
    }

    void Stop()
    {
        if (pid <= 0)
            return;
        QString ignored;
        session.clear();
        // Closing lets the browser end its renderers itself; signals only when it does not.
        Command(QStringLiteral("Browser.close"), {}, std::chrono::seconds(5), &ignored);
        if (!EndedBefore(Clock::now() + std::chrono::seconds(5))) {
            kill(-pid, SIGTERM);
            if (!EndedBefore(Clock::now() + std::chrono::seconds(3))) {
                kill(-pid, SIGKILL);
                EndedBefore(Clock::now() + std::chrono::seconds(5));
            }
        }
        // What is left of the group (a renderer, the zombie leader itself) goes now.
        kill(-pid, SIGKILL);
        if (EndedBefore(Clock::now() + std::chrono::seconds(5))) {
            int status = 0;
            waitpid(pid, &status, 0);
        }
        // The killed renderers are reaped by init; their profile files go once they are gone.
        WaitUntil([this] { return kill(-pid, 0) != 0; }, std::chrono::seconds(5));
        pid = -1;
        if (channel >= 0)
            close(channel);
        channel = -1;
    }
};

TBrowserPage::TBrowserPage()
    : d(std::make_unique<TPrivate>())
{ }

TBrowserPage::~TBrowserPage()
{
    d->Stop();
}

bool TBrowserPage::Start(QString *problem)
{
    if (!BrowserAvailable()) {
        *problem = QStringLiteral("no browser was found when the build was configured");
        return false;
    }
    if (!d->root.isValid()) {
        *problem = QStringLiteral("no temporary folder for the browser");
        return false;
    }
    const QString profile = d->root.filePath(QStringLiteral("profile"));
    QFile page(d->root.filePath(QStringLiteral("page.html")));
    if (!QDir().mkpath(profile) || !page.open(QIODevice::WriteOnly)
        || page.write("<!DOCTYPE html>\n<html><body><video id=\"video\" muted playsinline>"
                      "</video></body></html>\n")
            < 0) {
        *problem = QStringLiteral("could not write the browser's profile or page");
        return false;
    }
    page.close();

    // One socket serves as both pipes: the browser reads fd 3 and writes fd 4, and our end can
    // be written without SIGPIPE should the browser die.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        *problem = QStringLiteral("no socket for the browser");
        return false;
    }
    const std::string program = BROWSER_PROGRAM;
    std::vector<std::string> argv = {
        program,
        "--headless=new",
        "--remote-debugging-pipe",
        // The tests run as root, where Chromium's sandbox refuses to start.
        "--no-sandbox",
        "--user-data-dir=" + QFile::encodeName(profile).toStdString(),
        "--autoplay-policy=no-user-gesture-required",
        "--mute-audio",
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-gpu",
        // Nothing of the network: no updates, no sync, no crash uploads.
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--disable-breakpad",
    };
    if (d->readFiles)
        argv.push_back("--allow-file-access-from-files");
    argv.push_back("about:blank");
    std::vector<char *> args;
    for (std::string &arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    const QByteArray logPath = QFile::encodeName(d->LogPath());
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        *problem = QStringLiteral("could not fork the browser");
        return false;
    }
    if (pid == 0) {
        if (!DieWithParent(parent))
            _exit(127);
        // A group of its own: the renderers and helpers are stopped with it.
        setpgid(0, 0);
        const int null = open("/dev/null", O_RDWR);
        const int log = open(logPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Above 4 first, so that neither dup2 below overwrites the other's source.
        const int channel = fcntl(ends[1], F_DUPFD, 10);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(log >= 0 ? log : null, STDERR_FILENO);
        dup2(channel, 3);
        dup2(channel, 4);
        for (int fd = 5; fd < 1024; ++fd)
            close(fd);
        execve(args[0], args.data(), environ);
        _exit(127);
    }
    // Here too, so that the group exists before any signal to it, whichever side runs first.
    setpgid(pid, pid);
    close(ends[1]);
    d->pid = pid;
    d->channel = ends[0];

    // The page target the browser opened on about:blank, attached with a flat session.
    const milliseconds step = std::chrono::seconds(30);
    const std::optional<QJsonObject> targets
        = d->Command(QStringLiteral("Target.getTargets"), {}, step, problem);
    if (!targets)
        return false;
    QString targetId;
    for (const QJsonValue &target : targets->value(QStringLiteral("targetInfos")).toArray()) {
        if (target.toObject().value(QStringLiteral("type")).toString() == QLatin1String("page")) {
            targetId = target.toObject().value(QStringLiteral("targetId")).toString();
            break;
        }
    }
    if (targetId.isEmpty()) {
        *problem = QStringLiteral("the browser shows no page");
        return false;
    }
    const std::optional<QJsonObject> attached = d->Command(
        QStringLiteral("Target.attachToTarget"),
        { { QStringLiteral("targetId"), targetId }, { QStringLiteral("flatten"), true } }, step,
        problem);
    if (!attached)
        return false;
    d->session = attached->value(QStringLiteral("sessionId")).toString();
    if (d->session.isEmpty()) {
        *problem = QStringLiteral("the browser gave no session for its page");
        return false;
    }
    return d->Command(QStringLiteral("Page.enable"), {}, step, problem).has_value();
}

std::optional<TPlayed> TBrowserPage::Play(const QString &videoPath, QString *problem,
                                          milliseconds pageTimeout)
{
    TPlayed played;
    played.mediaType = BrowserMediaType(videoPath);
    const QJsonObject args {
        { QStringLiteral("url"),
          QUrl::fromLocalFile(QFileInfo(videoPath).absoluteFilePath())
              .toString(QUrl::FullyEncoded) },
        { QStringLiteral("type"), played.mediaType },
        { QStringLiteral("timeoutMs"), qint64(pageTimeout.count()) },
        { QStringLiteral("rate"), kPlaybackRate },
    };
    const std::optional<QJsonObject> answer
        = d->RunOnFreshPage(kPlayScript, args, pageTimeout, problem);
    if (!answer)
        return std::nullopt;
    const QJsonObject &facts = *answer;
    played.canPlayType = facts.value(QStringLiteral("canPlayType")).toString();
    played.videoWidth = facts.value(QStringLiteral("videoWidth")).toInt();
    played.videoHeight = facts.value(QStringLiteral("videoHeight")).toInt();
    played.duration = facts.value(QStringLiteral("duration")).toDouble(-1);
    played.ended = facts.value(QStringLiteral("ended")).toBool();
    played.seeked = facts.value(QStringLiteral("seeked")).toBool();
    played.seekedTo = facts.value(QStringLiteral("seekedTo")).toDouble(-1);
    played.errorCode = facts.value(QStringLiteral("errorCode")).toInt();
    played.errorMessage = facts.value(QStringLiteral("errorMessage")).toString();
    played.timedOut = facts.value(QStringLiteral("timedOut")).toBool();
    return played;
}

std::optional<TPlayed> PlayInBrowser(const QString &videoPath, QString *problem)
{
    TBrowserPage page;
    if (!page.Start(problem))
        return std::nullopt;
    return page.Play(videoPath, problem);
}

void TBrowserPage::LetPagesReadFiles()
{
    d->readFiles = true;
}

std::optional<TTrackRead> TBrowserPage::ReadTrack(const QString &videoPath,
                                                  const QString &trackPath, QString *problem,
                                                  milliseconds pageTimeout)
{
    const auto url = [](const QString &path) {
        return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded);
    };
    const QJsonObject args {
        { QStringLiteral("videoUrl"), url(videoPath) },
        { QStringLiteral("trackUrl"), url(trackPath) },
        { QStringLiteral("timeoutMs"), qint64(pageTimeout.count()) },
    };
    const std::optional<QJsonObject> answer
        = d->RunOnFreshPage(kTrackScript, args, pageTimeout, problem);
    if (!answer)
        return std::nullopt;
    const QJsonObject &facts = *answer;
    TTrackRead read;
    read.loaded = facts.value(QStringLiteral("loaded")).toBool();
    read.failed = facts.value(QStringLiteral("failed")).toBool();
    read.mode = facts.value(QStringLiteral("mode")).toString();
    for (const QJsonValue &value : facts.value(QStringLiteral("cues")).toArray()) {
        const QJsonObject cue = value.toObject();
        read.cues << TBrowserCue { cue.value(QStringLiteral("start")).toDouble(-1),
                                   cue.value(QStringLiteral("end")).toDouble(-1),
                                   cue.value(QStringLiteral("text")).toString() };
    }
    read.duration = facts.value(QStringLiteral("duration")).toDouble(-1);
    read.errorCode = facts.value(QStringLiteral("errorCode")).toInt();
    read.timedOut = facts.value(QStringLiteral("timedOut")).toBool();
    return read;
}
