/*
 * A helper thread writes one byte into a pipe, then polls until the event loop of the measured
 * thread has read it, sampling that thread's kernel state from /proc meanwhile. Waits over the
 * limit that the exerciser's own work did not touch are queued under a mutex for TakeLate; the
 * flags and counters are atomics. The object must be built on the thread it measures, because the
 * constructor stores the calling thread's id and creates the notifier there.
 */
#include "Watchdog.h"

#include <QFile>
#include <QSocketNotifier>

#include <chrono>
#include <map>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The state letter and the system call of one thread of this process.
struct ThreadSample
{
    char state = '?';
    long syscall = -1;
};

ThreadSample Sample(pid_t tid)
{
    ThreadSample sample;
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (stat.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        const QByteArray line = stat.read(512);
        // The thread name before the state letter may itself hold spaces or ")", so the last ")"
        // counts: in "12 (a) b) S 1" the state is two bytes after it.
        const qsizetype close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size())
            sample.state = line[close + 2];
    }
    QFile call(QStringLiteral("/proc/self/task/%1/syscall").arg(tid));
    if (call.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        bool ok = false;
        // A thread that is running gives the word "running" here instead of a number; the
        // conversion fails and syscall stays -1.
        const long number = call.read(64).split(' ').value(0).trimmed().toLong(&ok);
        if (ok)
            sample.syscall = number;
    }
    return sample;
}

} // namespace

TWatchdog::TWatchdog(int limitMs, QObject *parent)
    : QObject(parent)
    , m_limitMs(limitMs)
    , m_guiThread(pid_t(syscall(SYS_gettid)))
{
    // The ping takes input's path rather than a posted event's. Either can still wait now and
    // then in a modal dialog's loop that the exerciser entered from its timer, under load; why
    // is not known.
    if (pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        qFatal("watchdog: no pipe");
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TWatchdog::Answer);
}

TWatchdog::~TWatchdog()
{
    // The thread must have ended before the descriptors close, or it could write into a closed or
    // reused one.
    Stop();
    delete m_notifier;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void TWatchdog::Start()
{
    if (m_running.exchange(true))
        return;
    m_thread = std::thread([this] { Run(); });
}

void TWatchdog::Stop()
{
    if (!m_running.exchange(false))
        return;
    m_thread.join();
}

std::vector<TLateAnswer> TWatchdog::TakeLate()
{
    std::lock_guard lock(m_mutex);
    std::vector<TLateAnswer> late;
    late.swap(m_late);
    return late;
}

void TWatchdog::Answer()
{
    char bytes[16];
    // The pipe does not block, so this ends once it is empty; a byte left behind would fire the
    // notifier again. Setting the flag afterwards keeps the next ping's byte out of this drain.
    while (::read(m_pipe[0], bytes, sizeof bytes) > 0) { }
    m_answered = true;
}

void TWatchdog::Run()
{
    using Clock = std::chrono::steady_clock;
    while (m_running) {
        const unsigned epoch = m_ownEpoch;
        const bool ownAtStart = m_ownWork > 0;
        m_answered = false;
        const auto sent = Clock::now();
        if (::write(m_pipe[1], "p", 1) != 1)
            break;
        ++m_pings;
        int samples = 0, asleep = 0;
        std::map<long, int> calls;
        while (m_running && !m_answered) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const ThreadSample sample = Sample(m_guiThread);
            ++samples;
            if (sample.state == 'S' || sample.state == 'D') {
                ++asleep;
                ++calls[sample.syscall];
            }
        }
        if (!m_running)
            break;
        const int waited = int(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count());
        // The epoch catches own work that began and ended within the wait: the counter is back at
        // 0, but the epoch went from, say, 4 to 5.
        const bool own = ownAtStart || m_ownWork > 0 || epoch != m_ownEpoch;
        if (!own && waited > m_maxWaitMs)
            m_maxWaitMs = waited;
        if (!own && waited > m_limitMs) {
            TLateAnswer late;
            late.waitedMs = waited;
            late.asleepShare = samples ? double(asleep) / samples : 0;
            late.action = m_action;
            int most = 0;
            for (const auto &[call, count] : calls)
                if (count > most) {
                    most = count;
                    late.syscall = call;
                }
            // With 40 samples, 36 asleep give 0.9 and are not counted here; 20 give 0.5 and are.
            // Both are queued.
            if (late.asleepShare < 0.8)
                ++m_lateRunnable;
            std::lock_guard lock(m_mutex);
            m_late.push_back(late);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
