/*
 * Encodes the sample's parts one at a time, feeding their output lines to one shared count from
 * which the size is predicted at the end. Start clears the old state and launches the first part;
 * each part that ends well launches the next until none is left. The timers and the output bound
 * only mark the sample killed and signal the encoder; the failure is told once that run finishes.
 */
#include "USampleRun.h"

#include "UAsyncRun.h"
#include "UMemory.h"

#include <QTimer>

#include <csignal>

TSampleRunner::TSampleRunner(QObject *parent)
    : QObject(parent)
    , m_limit(new QTimer(this))
    , m_memory(new QTimer(this))
{
    m_limit->setSingleShot(true);
    connect(m_limit, &QTimer::timeout, this, [this] {
        m_killed = true;
        if (m_run)
            m_run->Signal(SIGKILL);
    });
    connect(m_memory, &QTimer::timeout, this, [this] {
        const qint64 pid = Pid();
        if (pid <= 0 || m_request.memoryBytes <= 0)
            return;
        const std::optional<qint64> held = ResidentBytes(pid);
        if (held && *held > m_request.memoryBytes) {
            m_killed = true;
            m_run->Signal(SIGKILL);
        }
    });
}

TSampleRunner::~TSampleRunner() = default;

qint64 TSampleRunner::Pid() const
{
    return m_run ? qint64(m_run->Pid()) : 0;
}

void TSampleRunner::Stop()
{
    m_limit->stop();
    m_memory->stop();
    m_run.reset(); // its destructor kills and reaps an encoder that still runs
    m_request = TSampleRequest();
    m_part = 0;
    m_count = TSampleCount();
    m_outputBytes = 0;
    m_told = 0;
    m_killed = false;
}

void TSampleRunner::Start(const TSampleRequest &request, int limitMs)
{
    Stop();
    if (request.IsEmpty())
        return;
    m_request = request;
    m_limit->start(limitMs);
    StartPart();
}

void TSampleRunner::StartPart()
{
    m_run = std::make_unique<TAsyncRun>();
    connect(m_run.get(), &TAsyncRun::Line, this, [this](const QString &line) {
        // The 1 stands for the line's end; the sum runs over all the parts, not one.
        m_outputBytes += line.size() + 1;
        if (m_outputBytes > kMaxOutputBytes) {
            // Lines may still arrive after the signal: they are dropped, and no second signal is
            // sent.
            if (!m_killed)
                m_run->Signal(SIGKILL);
            m_killed = true;
            return;
        }
        m_count.AddLine(line);
    });
    connect(m_run.get(), &TAsyncRun::Finished, this, &TSampleRunner::OnPartFinished);
    if (!m_run->Start(QString(), m_request.parts.at(m_part))) {
        // Said after the caller has returned, as a sample that ends.
        QTimer::singleShot(0, this, [this, run = m_run.get()] {
            if (m_run.get() == run)
                Fail();
        });
        return;
    }
    if (m_request.memoryBytes > 0)
        m_memory->start(kMemoryLookMs);
}

void TSampleRunner::OnPartFinished()
{
    // Only the memory look stops between parts; the time limit runs on over the whole sample.
    m_memory->stop();
    const TRunOutcome outcome = m_run->Outcome();
    // Handlers of the run are still on the stack: the object goes when the event loop returns.
    m_run.release()->deleteLater();
    if (m_killed || outcome.kind != TRunOutcome::Kind::Exited || outcome.code != 0) {
        Fail();
        return;
    }
    if (++m_part < m_request.parts.size()) {
        StartPart();
        return;
    }
    m_limit->stop();
    const qint64 bytes = PredictedBytes(m_count, m_request);
    if (bytes <= 0) {
        emit Failed();
        return;
    }
    // Set before the signal, so that a slot reading Told gets this size.
    m_told = bytes;
    emit Estimated(bytes);
}

void TSampleRunner::Fail()
{
    m_limit->stop();
    m_memory->stop();
    m_run.reset();
    emit Failed();
}
