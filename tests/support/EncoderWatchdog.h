#pragma once

// A bound on a test that runs a job: once its time is out it kills this process's children that
// run the named program (the stand-in encoder), so that a job that never ends, or a window that
// does not take its events, cannot hang the test. The test then says the bound was reached.

#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class EncoderWatchdog
{
public:
    // Starts counting at once; the destructor stops counting (and waits for nothing else).
    explicit EncoderWatchdog(std::chrono::seconds limit,
                             const QString &exeName = QStringLiteral("KWConvert.exe"));
    ~EncoderWatchdog();
    EncoderWatchdog(const EncoderWatchdog &) = delete;
    EncoderWatchdog &operator=(const EncoderWatchdog &) = delete;

    // True when the time ran out with such a child still there (it was sent SIGKILL).
    bool Fired() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    bool m_fired = false;
    std::thread m_thread;
};
