#pragma once

#include "USampleEstimate.h"

#include <QObject>

#include <memory>

class QTimer;
class TAsyncRun;

// Runs a sample (TSampleRequest) beside the event loop: its parts one after the other, each as a
// TAsyncRun, and says the size it predicts. Bounded as a job's encoder is, in memory (the
// request's bound, looked at every kMemoryLookMs) and in time (a hard limit for the whole
// sample); past either the encoder is killed and nothing is said but Failed. A new Start or a
// Stop ends the sample under way at once, and nothing is said of it.
class TSampleRunner : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLimitMs = 20000;
    static constexpr int kMemoryLookMs = 250;
    // The packets' lines of a few seconds of pictures are small; a flood is no answer.
    static constexpr qsizetype kMaxOutputBytes = 4 * 1024 * 1024;

    explicit TSampleRunner(QObject *parent = nullptr);
    // An encoder still running is killed and reaped.
    ~TSampleRunner() override;

    // Starts request, ending the sample before it. An empty request only ends it. Estimated or
    // Failed come once the sample has ended, never before Start returns.
    void Start(const TSampleRequest &request, int limitMs = kLimitMs);
    // Kills the encoder at once; nothing is said of the sample it served.
    void Stop();
    bool IsRunning() const { return m_run != nullptr; }
    // The request under way or last ended; empty after Stop.
    const TSampleRequest &Request() const { return m_request; }
    // The size Estimated said for Request(); 0 while it runs, after a failure and after Stop.
    qint64 Told() const { return m_told; }
    // The encoder's process id while a part runs, else 0.
    qint64 Pid() const;

signals:
    // The sample ended well: the whole input's expected size in bytes.
    void Estimated(qint64 bytes);
    // The sample ended without a size: an encoder that failed, could not start, was killed
    // for its time or its memory, or counted no picture.
    void Failed();

private:
    void StartPart();
    void OnPartFinished();
    void Fail();

    TSampleRequest m_request;
    int m_part = 0;
    std::unique_ptr<TAsyncRun> m_run;
    TSampleCount m_count;
    qsizetype m_outputBytes = 0;
    qint64 m_told = 0;
    bool m_killed = false; // for its time, memory or output: the sample says nothing
    QTimer *m_limit;
    QTimer *m_memory;
};
