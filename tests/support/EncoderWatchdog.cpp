#include "EncoderWatchdog.h"

#include "ProcessTable.h"

#include <csignal>

EncoderWatchdog::EncoderWatchdog(std::chrono::seconds limit, const QString &exeName)
    : m_thread([this, limit, exeName] {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, limit, [this] { return m_done; }))
            return;
        for (pid_t pid : ChildrenNamed(exeName)) {
            m_fired = true;
            kill(pid, SIGKILL);
        }
    })
{ }

EncoderWatchdog::~EncoderWatchdog()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

bool EncoderWatchdog::Fired() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fired;
}
