#pragma once

#include "DTools.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

#include <sys/types.h>

class QSocketNotifier;
class QTimer;
struct TChildRun;
class TLineCutter;

// A captured child that runs beside the event loop: the same program start and the same line
// rules as RunCaptured (DTools.h), but nothing blocks. The output pipe is read when the event
// loop says it is readable, a bounded amount at a time so that a flood of lines never starves
// the window; each line is reported by Line as soon as the byte that ends it has been read, and
// the pipe is read again at most every millisecond, so that a child that prints line by line
// hands over batches rather than costing a turn of the event loop per line.
// When the output has ended the child is reaped without waiting (polled every few
// milliseconds if it has not exited yet), and Finished reports how it ended.
//
// Why not QProcess: the encoder must get exactly what RunCaptured gives its child (no
// descriptor of ours, default signals, death with the program, the errno of a failed start),
// and its lines must be cut by the same code that the blocking uses share.
class TAsyncRun : public QObject
{
    Q_OBJECT
public:
    explicit TAsyncRun(QObject *parent = nullptr);
    // A child still running is killed (SIGKILL) and reaped: none outlives its run.
    ~TAsyncRun() override;

    // Starts argv (program first, never through a shell) in workDir (empty: ours). True once
    // the program runs; false when it could not be started (Outcome() then says NotStarted
    // with the errno), and nothing is emitted. One start per object: a second one is refused
    // and changes nothing. A handler of Line or Finished may end the object with deleteLater,
    // never with delete.
    bool Start(const QString &workDir, const QStringList &argv);
    // The child's process id from Start until it has been reaped, else 0. Only while it is not
    // reaped is the number surely the child's.
    pid_t Pid() const;
    bool IsRunning() const { return Pid() > 0; }
    // Sends signal to the child if it has not been reaped yet; returns whether it was sent.
    bool Signal(int signal);
    // How the child ended, valid once Finished has been emitted (or Start failed).
    TRunOutcome Outcome() const { return m_outcome; }

signals:
    void Line(const QString &line);
    // The output has ended and the child has been reaped.
    void Finished(const TRunOutcome &outcome);

private:
    void ReadOutput();
    void EndOfOutput();
    void TryReap();

    std::unique_ptr<TChildRun> m_run;
    std::unique_ptr<TLineCutter> m_cutter;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_rest = nullptr; // lets the pipe fill a little after each read
    std::vector<char> m_chunk;
    QTimer *m_reapTimer = nullptr;
    TRunOutcome m_outcome;
    bool m_started = false;
};
