#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <stdexcept>

#include <sys/types.h>

// The pieces of a captured child shared by the blocking runner (RunCaptured) and the one that
// runs beside the event loop (TAsyncRun): starting the program with its output in one pipe,
// cutting that output into lines, and how a child ended.

// A failure of the system itself (a pipe that cannot be read, a file that cannot be written).
// Nothing in the handlers catches it: the application shows it in its run-time error box.
class ERunTimeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// How a captured child ended.
struct TRunOutcome
{
    enum class Kind {
        NotStarted, // the program could not be executed; code is the errno of the attempt
        Exited, // code is the exit status
        Signaled, // code is the signal that ended it
    };
    Kind kind = Kind::NotStarted;
    int code = 0;
};

// The pipe ends and the child of one run. Whatever way the run is left, our ends are closed
// and the child is reaped; one that is still running when the run is abandoned is killed first
// so that reaping cannot hang.
struct TChildRun
{
    int outRead = -1;
    int outWrite = -1;
    int inRead = -1;
    int inWrite = -1;
    pid_t pid = -1;

    TChildRun() = default;
    TChildRun(const TChildRun &) = delete;
    TChildRun &operator=(const TChildRun &) = delete;
    ~TChildRun();

    void closeAll();
};

// Opens the run's output pipe and its never-written input pipe, both kept off descriptors 0-2;
// returns 0, else the errno of the failure.
int OpenRunPipes(TChildRun &run);

// Starts argv[0] with argv (never through a shell, never searched in PATH) in workDir (empty:
// the caller's folder), the run's pipe ends as its standard streams. Returns 0 once the program
// runs (so /proc/<pid>/exe names it), else the errno of the failed attempt (the failed child is
// reaped). Only the child holds the output's write end afterwards. The child gets no other
// descriptor of ours, default signal handling, no blocked signal, and SIGKILL when the thread
// that started it ends.
int StartChild(TChildRun &run, const QString &workDir, const QStringList &argv);

// How a child ended, from its wait status.
TRunOutcome OutcomeOfStatus(int status);

// Cuts a child's output into lines: every carriage return or line feed ends the current line,
// a zero byte adds nothing; the raw bytes of an unended line wait, so a UTF-8 character cut
// between two reads is decoded whole.
class TLineCutter
{
public:
    using TSink = std::function<void(const QString &line)>;
    void Feed(const char *data, std::size_t size, const TSink &sink);
    // The output has ended: a last line without an end is delivered if it is not empty.
    void Finish(const TSink &sink);

private:
    QByteArray m_current;
};
