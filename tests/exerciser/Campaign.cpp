/*
 * Hunts for faults by running a copy of this same executable in child processes, one per sequence
 * of actions, and judging each from its exit status and its log. Prepare must succeed first, since
 * it sets the paths that RunOnce builds its command line from. Run then either replays one saved
 * file or draws sequences until a count or a time limit is reached. A sequence that fails goes to
 * Report, which calls RunOnce again to replay it and to cut it down. The counters that the closing
 * summary prints are gathered along the way in the Campaign object.
 */
#include "Campaign.h"

#include "Actions.h"
#include "ChildProcess.h"
#include "ProcessTable.h"
#include "World.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <cstdio>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Used as both user and group when the campaign runs as root and hands a run's folder to an
// ordinary user.
constexpr uid_t kNobody = 65534;

// The SplitMix64 step: an addition, then xor-shifts and odd multiplications, all reversible modulo
// 2^64. Different inputs therefore give different outputs, and neighbouring inputs give unrelated
// looking ones.
std::uint64_t SplitMix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// Flushed at once, because stdout sent to a file or pipe is block buffered and a long campaign
// would otherwise seem silent.
void Say(const QString &text)
{
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// How one run of a sequence ended.
struct TTry
{
    // Starts as Setup, so that the early returns of RunOnce, which set only the text, are taken
    // for a failed setup and not for a pass or a fault.
    enum class Kind { Pass, Fault, Crash, Hang, Setup } kind = Kind::Setup;
    // Part of what SameFault compares. RunOnce also sets "exit" here, for a status that fits no
    // other case.
    QString faultKind; // "crash", "hang" or the kind the driver printed
    QString text;
    // The number in the log's last ACTION line, 0 when there is none. Report uses it as a count of
    // the actions begun.
    int lastAction = 0;
    QString picture;
    QString done; // the run's figures line
};

// Removes a world, also its read-only and unreadable parts.
void RemoveTree(const QString &folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return;
    const QFileInfoList entries
        = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Entries can be removed only from a folder that is writable; Prepare, for one, leaves its
    // program folder at 0555.
    chmod(QFile::encodeName(folder).constData(), 0700);
    for (const QFileInfo &entry : entries) {
        // isDir follows links, so the second test matters: a link to a folder is removed as a
        // link, and what it points to is left alone.
        if (entry.isDir() && !entry.isSymLink())
            RemoveTree(entry.filePath());
        else
            QFile::remove(entry.filePath());
    }
    dir.rmdir(folder);
}

class Campaign
{
public:
    explicit Campaign(const TCampaignOptions &options)
        : m_options(options)
    { }

    int Run();

private:
    QString Prepare();
    TTry RunOnce(const QList<TAction> &actions, std::uint64_t worldSeed, const QString &label);
    // The text is left out of the comparison because it can hold an action number: "after action
    // 12" becomes "after action 5" once a sequence is shortened, though the fault is the same.
    bool SameFault(const TTry &a, const TTry &b) const
    {
        return b.kind == a.kind && b.faultKind == a.faultKind;
    }
    void Report(const TTry &fault, const QList<TAction> &actions, std::uint64_t sequenceSeed);

    TCampaignOptions m_options;
    QString m_out, m_clips, m_program;
    // Counts the calls of RunOnce, replays and shortening included, whereas m_sequences counts
    // only generated sequences.
    int m_tries = 0;
    int m_sequences = 0;
    int m_actions = 0;
    int m_jobs = 0;
    QMap<QString, int> m_figures; // the runs' figures summed: formats, stops, outputs checked
    int m_faults = 0;
    // Faults by kind. Besides feeding the summary, the count tells Report whether a kind has been
    // met before.
    QMap<QString, int> m_faultKinds;
};

// Returns an empty string on success, otherwise the message to print.
QString Campaign::Prepare()
{
    m_out = m_options.outFolder;
    if (m_out.isEmpty()) {
        // mkdtemp writes the chosen name over the XXXXXX, so it needs a buffer of its own that can
        // be changed.
        QByteArray templ = QFile::encodeName(QDir::tempPath() + "/movarin-exercise-XXXXXX");
        if (!mkdtemp(templ.data()))
            return QStringLiteral("cannot make a folder for the campaign");
        m_out = QFile::decodeName(templ);
    }
    if (!QDir().mkpath(m_out))
        return QStringLiteral("cannot make ") + m_out;
    // mkdtemp creates the folder as 0700, which would keep the ordinary user from reaching the
    // program, the clips and the run folders inside.
    chmod(QFile::encodeName(m_out).constData(), 0755);
    TClipCache cache { m_out + QStringLiteral("/clips") };
    if (const QString error = cache.Make(); !error.isEmpty())
        return error;
    m_clips = cache.folder;
    // The program runs as "movarin": the store key and the process table know it by that name
    // (another copy spares a tool whose parent is a movarin). Its folder is not writable, so
    // that outputs proposed with no stored folder go to the world's home.
    const QString folder = m_out + QStringLiteral("/prog");
    m_program = folder + QStringLiteral("/movarin");
    QDir().mkpath(folder);
    // A reused output folder may still hold this one at 0555 from an earlier campaign; without
    // write permission the old copy could not be replaced.
    chmod(QFile::encodeName(folder).constData(), 0755);
    // QFile::copy does not overwrite, so an earlier copy has to go first.
    QFile::remove(m_program);
    if (!QFile::copy(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget(), m_program))
        return QStringLiteral("cannot copy the exerciser to ") + m_program;
    chmod(QFile::encodeName(m_program).constData(), 0755);
    // Must come after the copy, which needs to create a file here.
    chmod(QFile::encodeName(folder).constData(), 0555);
    return {};
}

// Runs one sequence to its end in a fresh folder named by label, and turns the exit status and the
// log into a TTry. The label must be new within the campaign if earlier logs are to stay, since a
// folder of that name is removed first.
TTry Campaign::RunOnce(const QList<TAction> &actions, std::uint64_t worldSeed, const QString &label)
{
    ++m_tries;
    const QString folder = m_out + QLatin1Char('/') + label;
    RemoveTree(folder);
    QDir().mkpath(folder);
    if (geteuid() == 0 && chown(QFile::encodeName(folder).constData(), kNobody, kNobody) != 0) {
        TTry failed;
        failed.text = QStringLiteral("cannot give %1 to the ordinary user").arg(folder);
        return failed;
    }
    const QString actionsFile = folder + QStringLiteral("/actions.txt");
    {
        QFile file(actionsFile);
        file.open(QIODevice::WriteOnly);
        file.write(SequenceText(actions).toUtf8());
    }
    // The file is written after the chown and still belongs to the campaign's user, so the
    // ordinary user needs the read bit.
    chmod(QFile::encodeName(actionsFile).constData(), 0644);
    const QString logPath = folder + QStringLiteral("/log.txt");

    // The bound: the actions' own time, and room for the conversions and the closing.
    qint64 boundMs = 60000;
    // Three actions of 350 ms, one of them "click convert", give 60000 + 3 * (700 + 500) + 15000 =
    // 78600 ms.
    for (const TAction &action : actions) {
        boundMs += action.delayMs * 2 + 500;
        if (action.verb == QLatin1String("click") && action.args.value(0) == "convert")
            boundMs += 15000;
    }
    // However long the sequence, a hang costs at most 15 minutes.
    boundMs = std::min<qint64>(boundMs, 15 * 60 * 1000);

    const std::vector<std::string> argv
        = { QFile::encodeName(m_program).toStdString(),  "--run-sequence",
            QFile::encodeName(folder).toStdString(),     "--clips",
            QFile::encodeName(m_clips).toStdString(),    "--world-seed",
            std::to_string(quint64(worldSeed)),          "--actions-file",
            QFile::encodeName(actionsFile).toStdString() };
    TTry result;
    const int logFd = open(QFile::encodeName(logPath).constData(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (logFd < 0) {
        result.text = QStringLiteral("cannot write ") + logPath;
        return result;
    }
    // A group of its own: the hang below ends the run and whatever it started at once.
    SpawnOptions options;
    // Both streams share one log, where the ACTION, FAULT, PICTURE, DONE and SETUP lines are
    // looked for below.
    options.outputFd = logFd;
    options.errorFd = logFd;
    options.ownProcessGroup = true;
    const pid_t pid = Spawn(argv, options);
    close(logFd);
    if (pid < 0) {
        result.text = QStringLiteral("cannot start a sequence");
        return result;
    }
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    bool ended = false;
    // waitpid is tried before the clock is read, so a run that has already ended counts as ended
    // even when the bound has just passed.
    while (!(ended = waitpid(pid, &status, WNOHANG) == pid) && clock.elapsed() < boundMs)
        usleep(50000);
    // The negative number addresses the whole process group; the second kill reaches the child
    // itself even if no such group exists.
    if (!ended) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        // Collects the killed child, but for 200 * 25 ms = 5 s at most, so that one stuck in the
        // kernel cannot hold up the campaign. ended stays false, which is how the hang is known
        // later.
        for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) != pid; ++i)
            usleep(25000);
    }
    // Whatever the run left: its players, encoders, second copies.
    for (int round = 0; round < 3; ++round) {
        // Scanned afresh each round, since a process can start another between the scan and its
        // own kill.
        const std::vector<pid_t> left = WithArgument(ScanProcesses(), folder);
        if (left.empty())
            break;
        for (pid_t p : left)
            ::kill(p, SIGKILL);
        usleep(100000);
    }

    QFile log(logPath);
    log.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(log.readAll());
    static const QRegularExpression action(QStringLiteral("^ *[0-9.]+ ACTION ([0-9]+) "),
                                           QRegularExpression::MultilineOption);
    // Each match overwrites the one before, so the last action begun remains.
    for (auto it = action.globalMatch(text); it.hasNext();)
        result.lastAction = it.next().captured(1).toInt();
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // Only the first FAULT line counts, as later ones may just follow from it. "FAULT leak: 3
        // left" would give the kind "leak" and the text "leak: 3 left".
        if (line.startsWith(QStringLiteral("FAULT ")) && result.faultKind.isEmpty()) {
            result.faultKind = line.mid(6).section(QLatin1Char(':'), 0, 0);
            result.text = line.mid(6);
        } else if (line.startsWith(QStringLiteral("PICTURE "))) {
            result.picture = line.mid(8);
        } else if (line.startsWith(QStringLiteral("DONE "))) {
            result.done = line.mid(5);
        } else if (line.startsWith(QStringLiteral("SETUP "))) {
            result.text = line.mid(6);
        }
    }
    // Tested first: after the kill above, status would normally show SIGKILL and pass for a crash.
    // A hang or a death by signal also replaces any fault the log named.
    if (!ended) {
        result.kind = TTry::Kind::Hang;
        result.faultKind = QStringLiteral("hang");
        result.text = QStringLiteral("hang: no end within %1 s, last action %2")
                          .arg(boundMs / 1000)
                          .arg(result.lastAction);
    } else if (WIFSIGNALED(status)) {
        result.kind = TTry::Kind::Crash;
        result.faultKind = QStringLiteral("crash");
        result.text = QStringLiteral("crash: the program died of signal %1 after action %2")
                          .arg(WTERMSIG(status))
                          .arg(result.lastAction);
    } else if (WEXITSTATUS(status) == 0) {
        result.kind = TTry::Kind::Pass;
    } else if (WEXITSTATUS(status) == 1 && !result.faultKind.isEmpty()) {
        // Status 1 needs a FAULT line to count as a fault; without one it falls through to the
        // "exit" case.
        result.kind = TTry::Kind::Fault;
    } else if (WEXITSTATUS(status) == 2) {
        result.kind = TTry::Kind::Setup;
    } else {
        // Shares the Crash kind with deaths by signal, but the fault kind "exit" keeps SameFault
        // from mixing the two.
        result.kind = TTry::Kind::Crash;
        result.faultKind = QStringLiteral("exit");
        result.text = QStringLiteral("the program ended with status %1 after action %2")
                          .arg(WEXITSTATUS(status))
                          .arg(result.lastAction);
    }
    // The world goes; the log, the actions and a picture stay.
    RemoveTree(folder + QStringLiteral("/world"));
    return result;
}

// Prints a fault and, for the first of its kind, replays it, shortens it and saves the result. The
// one seed rebuilds the same world for each replay.
void Campaign::Report(const TTry &fault, const QList<TAction> &original, std::uint64_t sequenceSeed)
{
    ++m_faults;
    ++m_faultKinds[fault.faultKind];
    const QString key = QString::number(quint64(sequenceSeed));
    Say(QStringLiteral("FAULT in sequence seed %1 (world seed %1): %2").arg(key, fault.text));
    // The count was raised just above, so the first fault of a kind reads 1 and goes on, while the
    // second and later ones stop here and spend no time on replays.
    if (m_faultKinds[fault.faultKind] > 1) {
        Say(QStringLiteral("  (a fault of this kind was already made short; not again)"));
        return;
    }
    // Is it real? Replay it as it was.
    int reproduced = 0;
    TTry last;
    // One success in two is enough to try shortening; with none, the loop below is not entered, as
    // no candidate could be judged.
    for (int i = 0; i < 2; ++i) {
        last = RunOnce(original, sequenceSeed, QStringLiteral("replay-%1-%2").arg(key).arg(i));
        reproduced += SameFault(fault, last);
    }
    Say(QStringLiteral("  replayed as it was: %1 of 2 showed it again").arg(reproduced));

    // Drop chunks of actions while the same fault still shows.
    QList<TAction> actions = original;
    // Actions after the last one begun had no part in the fault: with lastAction 12 of 40, the
    // first 12 are kept. A hang keeps its whole list.
    if (fault.lastAction > 0 && fault.lastAction < actions.size() && fault.kind != TTry::Kind::Hang)
        actions = actions.mid(0, fault.lastAction);
    QElapsedTimer clock;
    clock.start();
    const qint64 budget = qint64(m_options.shrinkMinutes * 60000);
    int chunks = 2;
    int tries = 0;
    TTry shortest = fault;
    // With 12 actions and 2 chunks, each half is left out in turn. If both are needed, 4 chunks of
    // 3 are tried; if one of those can go, 9 actions remain in 3 chunks. The search ends when
    // single actions have been tried and none can go, when one action is left, or when the time is
    // up.
    while (reproduced > 0 && actions.size() > 1 && clock.elapsed() < budget) {
        // Rounded up, so that the chunks cover the list: 9 actions in 6 chunks give a size of 2
        // and five candidates, the last leaving out a single action.
        const int size = int((actions.size() + chunks - 1) / chunks);
        bool dropped = false;
        for (int start = 0; start < actions.size() && clock.elapsed() < budget; start += size) {
            QList<TAction> candidate = actions.mid(0, start) + actions.mid(start + size);
            if (candidate.isEmpty())
                continue;
            const TTry attempt = RunOnce(candidate, sequenceSeed,
                                         QStringLiteral("shrink-%1-%2").arg(key).arg(++tries));
            if (SameFault(fault, attempt)) {
                actions = candidate;
                shortest = attempt;
                dropped = true;
                // One chunk fewer for a list one chunk shorter keeps the chunk size about the
                // same; below 2, the only candidate would be the empty list.
                chunks = std::max(chunks - 1, 2);
                break;
            }
        }
        if (!dropped) {
            if (chunks >= actions.size())
                break;
            chunks = std::min<int>(int(actions.size()), chunks * 2);
        }
    }
    // ParseSequence passes over lines starting with '#', so the file can be replayed as it is. For
    // the same reason the world seed in it is not read back and must be given on the command line.
    const QString file = m_out + QStringLiteral("/fault-%1.txt").arg(key);
    QFile out(file);
    if (out.open(QIODevice::WriteOnly))
        out.write((QStringLiteral("# world seed %1\n# %2\n").arg(key, shortest.text)
                   + SequenceText(actions))
                      .toUtf8());
    Say(QStringLiteral("  shortest sequence that still shows it (%1 actions, %2 replays):")
            .arg(actions.size())
            .arg(tries));
    for (const TAction &action : actions)
        Say(QStringLiteral("    ") + ActionText(action));
    Say(QStringLiteral("  its fault: ") + shortest.text);
    Say(QStringLiteral("  saved in %1; replay: movarin_exerciser --replay '%1' --world-seed %2")
            .arg(file, key));
    if (!shortest.picture.isEmpty() || !fault.picture.isEmpty())
        Say(QStringLiteral("  picture: ")
            + (shortest.picture.isEmpty() ? fault.picture : shortest.picture));
}

// Returns the exit status: 0 without a fault, 1 with one, 2 when the campaign cannot start, the
// replay file cannot be read or a generated sequence fails at setup.
int Campaign::Run()
{
    if (const QString error = Prepare(); !error.isEmpty()) {
        Say(QStringLiteral("cannot start: ") + error);
        return 2;
    }
    Say(QStringLiteral("campaign in %1, seed %2").arg(m_out).arg(quint64(m_options.seed)));
    QElapsedTimer clock;
    clock.start();
    if (!m_options.replayFile.isEmpty()) {
        QFile file(m_options.replayFile);
        QList<TAction> actions;
        if (!file.open(QIODevice::ReadOnly)
            || !ParseSequence(QString::fromUtf8(file.readAll()), &actions)) {
            Say(QStringLiteral("cannot read ") + m_options.replayFile);
            return 2;
        }
        // The world seed comes from the options; a different one may build a world in which the
        // fault does not show.
        const TTry result = RunOnce(actions, m_options.worldSeed, QStringLiteral("replay"));
        Say(result.kind == TTry::Kind::Pass ? QStringLiteral("no fault: ") + result.done
                                            : QStringLiteral("FAULT ") + result.text);
        return result.kind == TTry::Kind::Pass ? 0 : 1;
    }
    // A count of 0 means no limit by number, leaving the time to end the loop.
    for (int i = 0; m_options.sequences == 0 || i < m_options.sequences; ++i) {
        // Looked at only between sequences, so one already begun, with its replays and shortening,
        // runs past the limit.
        if (clock.elapsed() > m_options.minutes * 60000)
            break;
        // Depends on the campaign seed and i alone, so a sequence can be drawn again without those
        // before it. Campaign seed 5 with i = 2 mixes 5000017; seed 6 starts at 6000018, which
        // seed 5 reaches only at i = 1000003.
        const std::uint64_t seed = SplitMix(m_options.seed * 1000003ull + quint64(i));
        const QList<TAction> actions = GenerateActions(seed, m_options.actions);
        const TTry result = RunOnce(actions, seed, QStringLiteral("seq-%1").arg(i));
        ++m_sequences;
        m_actions += std::min<int>(result.lastAction, int(actions.size()));
        static const QRegularExpression jobs(QStringLiteral("jobs ([0-9]+)"));
        // Without a DONE line, as after a crash, nothing matches and toInt gives 0, so the run
        // adds nothing; the same holds for the figures below.
        m_jobs += jobs.match(result.done).captured(1).toInt();
        for (const char *name : { "flv", "mp4", "webm", "stops", "outputs-checked", "probed",
                                  "copies", "tool-sessions", "disk-fills" }) {
            const QRegularExpression figure(QStringLiteral("\\b%1 ([0-9]+)").arg(name));
            m_figures[QLatin1String(name)] += figure.match(result.done).captured(1).toInt();
        }
        Say(QStringLiteral("sequence %1 (seed %2): %3")
                .arg(i)
                .arg(quint64(seed))
                .arg(result.kind == TTry::Kind::Pass ? QStringLiteral("ok; ") + result.done
                                                     : result.text));
        // "disk-fills skipped" has no number for the pattern above to take, so such runs are
        // counted under a key of their own.
        if (result.done.contains(QStringLiteral("disk-fills skipped")))
            ++m_figures["disk-skipped"];
        // Comes before Report, so that a world that could not be built is not counted or replayed
        // as a fault.
        if (result.kind == TTry::Kind::Setup) {
            Say(QStringLiteral("the exerciser could not build its world; stopping"));
            return 2;
        }
        if (result.kind != TTry::Kind::Pass)
            Report(result, actions, seed);
    }
    Say(QStringLiteral("%1 sequences, %2 actions, %3 conversions begun, %4 runs in all, %5 "
                       "faults, %6 min")
            .arg(m_sequences)
            .arg(m_actions)
            .arg(m_jobs)
            .arg(m_tries)
            .arg(m_faults)
            .arg(clock.elapsed() / 60000.0, 0, 'f', 1));
    Say(QStringLiteral("jobs that ran: %1 FLV, %2 MP4, %3 WebM; %4 stopped after their first "
                       "progress; %5 job ends checked at the output, %6 files read by the prober")
            .arg(m_figures["flv"])
            .arg(m_figures["mp4"])
            .arg(m_figures["webm"])
            .arg(m_figures["stops"])
            .arg(m_figures["outputs-checked"])
            .arg(m_figures["probed"]));
    Say(m_figures["disk-skipped"] > 0
            ? QStringLiteral("the output folder's disk filled %1 times; %2 sequences had no disk "
                             "of their own (it mounts only as root) and skipped their fills")
                  .arg(m_figures["disk-fills"])
                  .arg(m_figures["disk-skipped"])
            : QStringLiteral("the output folder's disk filled %1 times")
                  .arg(m_figures["disk-fills"]));
    for (auto it = m_faultKinds.begin(); it != m_faultKinds.end(); ++it)
        Say(QStringLiteral("  %1: %2").arg(it.key()).arg(it.value()));
    // After a fault the folder stays even if it is a temporary one, since it holds the logs and
    // the saved sequences.
    if (m_faults > 0)
        return 1;
    // Nothing to look at: a folder the campaign made for itself goes.
    if (m_options.outFolder.isEmpty())
        RemoveTree(m_out);
    return 0;
}

} // namespace

int RunCampaign(const TCampaignOptions &options)
{
    Campaign campaign(options);
    return campaign.Run();
}
