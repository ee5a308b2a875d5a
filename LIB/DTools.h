#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

// A failure of the system itself (a pipe that cannot be read, a file that cannot be written).
// Nothing in the handlers catches it: the application shows it in its run-time error box.
class ERunTimeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Called by RunCaptured for every line the child prints; list is the caller's list or null.
using TCapturedLineProc = std::function<void(QStringList *list, const QString &line)>;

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

// Runs argv[0] with argv (never through a shell, never searched in PATH), standard output and
// error joined in one pipe read a byte at a time; every carriage return or line feed delivers the
// current line, decoded as UTF-8 (a zero byte adds nothing). A line goes into list first, then to
// lineProc. The child gets a never-written pipe as input, no other descriptor of ours, no blocked
// signal and default signal handling. Returns once the output has ended and the child has been
// reaped. If lineProc throws, the child is killed and reaped and the exception goes on; a failed
// read throws ERunTimeError "pipe read error (<file>, ligne <n>)".
TRunOutcome RunCaptured(const QString &workDir, const QStringList &argv, QStringList *list,
                        const TCapturedLineProc &lineProc);

// The user's private folder for the tool files, with its trailing slash: $XDG_RUNTIME_DIR when
// it is a real folder of the user with mode 0700, else <system temp>/movarin-<uid>, created
// 0700. Throws ERunTimeError (French text, UTF-8) when that folder cannot be created or is not
// private (a link, another user's, open to group or others).
QString GetTempDir();
