#pragma once

// Measures how soon the window's thread would handle input, from a thread of its own: the ping
// makes a descriptor that the event loop watches readable, as the display connection does when
// the user clicks or types. A wait longer than the limit is a fault only when the window's thread
// spent it asleep in the kernel (a blocking wait of the program); a thread that was ready to run
// but got no processor (a busy machine) is only counted.

#include <QObject>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/types.h>

struct TLateAnswer
{
    int waitedMs = 0;
    double asleepShare = 0; // share of the samples that found the thread asleep
    long syscall = -1; // the system call it slept in most, -1 when unknown
    int action = -1; // the action under way
};

class QSocketNotifier;

class TWatchdog : public QObject
{
public:
    explicit TWatchdog(int limitMs, QObject *parent = nullptr);
    ~TWatchdog() override;

    void Start();
    void Stop();

    // The action under way, named in the late answers.
    void SetAction(int index) { m_action = index; }
    // The exerciser's own work on the window's thread: waits that overlap it do not count.
    void EnterOwnWork()
    {
        ++m_ownWork;
        ++m_ownEpoch;
    }
    void LeaveOwnWork() { --m_ownWork; }

    // Late answers since the last call, and figures over the whole run.
    std::vector<TLateAnswer> TakeLate();
    int Pings() const { return m_pings; }
    int MaxWaitMs() const { return m_maxWaitMs; }
    int LateButRunnable() const { return m_lateRunnable; }

private:
    void Run();
    void Answer();

    const int m_limitMs;
    int m_pipe[2] = { -1, -1 }; // the ping's byte goes through it
    QSocketNotifier *m_notifier = nullptr;
    const pid_t m_guiThread;
    std::thread m_thread;
    std::atomic<bool> m_running { false };
    std::atomic<bool> m_answered { true };
    std::atomic<int> m_action { -1 };
    std::atomic<int> m_ownWork { 0 };
    std::atomic<unsigned> m_ownEpoch { 0 };
    std::atomic<int> m_pings { 0 };
    std::atomic<int> m_maxWaitMs { 0 };
    std::atomic<int> m_lateRunnable { 0 };
    std::mutex m_mutex;
    std::vector<TLateAnswer> m_late;
};
