#include "UAsyncRun.h"

#include "UChildSpawn.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// What one readiness reads at most before the event loop runs again.
constexpr std::size_t kChunkSize = 64 * 1024;
constexpr int kChunksPerWake = 4;
// How often an exited output's child is looked at until it has ended.
constexpr int kReapPollMs = 5;
// After a read that gave lines, the pipe rests this long: a child that writes line by line then
// hands over a batch per wake instead of one line per turn of the event loop.
constexpr int kBatchMs = 1;
} // namespace

TAsyncRun::TAsyncRun(QObject *parent)
    : QObject(parent)
    , m_run(std::make_unique<TChildRun>())
    , m_cutter(std::make_unique<TLineCutter>())
{ }

// TChildRun's own destructor kills and reaps a child that is still there.
TAsyncRun::~TAsyncRun() = default;

bool TAsyncRun::Start(const QString &workDir, const QStringList &argv)
{
    if (m_started) // one run per object: the first one's outcome stays
        return false;
    m_started = true;
    m_outcome = TRunOutcome();
    if (argv.isEmpty() || argv.first().isEmpty()) {
        m_outcome.code = ENOENT;
        return false;
    }
    if (const int error = OpenRunPipes(*m_run)) {
        m_outcome.code = error;
        m_run->closeAll();
        return false;
    }
    const int error = StartChild(*m_run, workDir, argv);
    // Only the child holds the write end now: the pipe ends when the child has ended. Our end
    // of its input stays open and is never written.
    ::close(m_run->outWrite);
    m_run->outWrite = -1;
    ::close(m_run->inRead);
    m_run->inRead = -1;
    if (error) {
        m_outcome.code = error;
        m_run->closeAll();
        return false;
    }
    ::fcntl(m_run->outRead, F_SETFL, ::fcntl(m_run->outRead, F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(m_run->outRead, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TAsyncRun::ReadOutput);
    m_rest = new QTimer(this);
    m_rest->setSingleShot(true);
    m_rest->setTimerType(Qt::PreciseTimer);
    connect(m_rest, &QTimer::timeout, this, [this] {
        if (m_notifier)
            m_notifier->setEnabled(true);
    });
    return true;
}

pid_t TAsyncRun::Pid() const
{
    return m_run->pid > 0 ? m_run->pid : 0;
}

bool TAsyncRun::Signal(int signal)
{
    return m_run->pid > 0 && ::kill(m_run->pid, signal) == 0;
}

void TAsyncRun::ReadOutput()
{
    // A handler of Line may end this object's life with deleteLater (never delete): the loop
    // stops reading once that has happened.
    QPointer<TAsyncRun> self(this);
    m_chunk.resize(kChunkSize);
    const TLineCutter::TSink sink = [this](const QString &line) { emit Line(line); };
    for (int i = 0; i < kChunksPerWake && self && m_run->outRead >= 0; ++i) {
        const ssize_t got = ::read(m_run->outRead, m_chunk.data(), m_chunk.size());
        if (got > 0) {
            m_cutter->Feed(m_chunk.data(), static_cast<std::size_t>(got), sink);
            if (static_cast<std::size_t>(got) < m_chunk.size())
                break; // the pipe is empty for now
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // End of output, or a pipe that cannot be read any more: either way nothing more comes.
        if (self)
            EndOfOutput();
        return;
    }
    if (self && m_notifier) {
        m_notifier->setEnabled(false);
        m_rest->start(kBatchMs);
    }
}

void TAsyncRun::EndOfOutput()
{
    // Gone before its descriptor is closed; this runs inside its signal, hence later.
    m_rest->stop();
    m_notifier->setEnabled(false);
    m_notifier->deleteLater();
    m_notifier = nullptr;
    m_cutter->Finish([this](const QString &line) { emit Line(line); });
    m_run->closeAll();
    m_reapTimer = new QTimer(this);
    m_reapTimer->setInterval(kReapPollMs);
    connect(m_reapTimer, &QTimer::timeout, this, &TAsyncRun::TryReap);
    TryReap();
    if (m_run->pid > 0)
        m_reapTimer->start();
}

void TAsyncRun::TryReap()
{
    if (m_run->pid <= 0)
        return;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(m_run->pid, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    if (got == 0)
        return; // still running: its output ended first
    // A child lost to someone else's wait has no status to give: say it was killed.
    const TRunOutcome outcome
        = got > 0 ? OutcomeOfStatus(status) : TRunOutcome { TRunOutcome::Kind::Signaled, SIGKILL };
    m_run->pid = -1; // reaped (or lost): never signal this number again
    m_reapTimer->stop();
    m_outcome = outcome;
    emit Finished(m_outcome);
}
