#pragma once

#include "UChildSpawn.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <sys/types.h>

// Called by RunCaptured for every line the child prints; list is the caller's list or null.
using TCapturedLineProc = std::function<void(QStringList *list, const QString &line)>;

// What the caller does around a run besides handling lines.
struct TRunHooks
{
    // Called once, right after the child has replaced itself with the program (so
    // /proc/<pid>/exe names it), before any line. The pid stays the child's until the run
    // returns, so it may be signalled from the hooks and the line procedure.
    std::function<void(pid_t pid)> started;
    // Called whenever the pipe has had nothing for idleMs, and at least every idleMs while
    // lines keep coming (a flood of lines never starves it).
    std::function<void()> idle;
    int idleMs = 20; // below 1 counts as 1
};

// Runs argv[0] with argv (never through a shell, never searched in PATH), standard output and
// error joined in one pipe read as it fills; every carriage return or line feed delivers the
// current line, decoded as UTF-8 (a zero byte adds nothing, a character cut between two reads
// is decoded whole). A line goes into list first, then to lineProc, as soon as the byte that
// ends it has been read; a last line without an end is delivered when the output ends, if it is
// not empty. The child gets a never-written pipe as input, no other descriptor of ours, no
// blocked signal and default signal handling, and is killed (SIGKILL) if the thread that
// started it dies, so an encoder never outlives a killed program.
//
// The runner blocks until the child has ended and has been reaped. The idle hook is where the
// caller keeps its window alive (pumps events): callers guarantee the latest line is visible
// within about 50 ms, however much or little the child prints. If lineProc or a hook throws,
// the child is killed and reaped and the exception goes on; a failed read throws
// ERunTimeError "pipe read error (<file>, ligne <n>)", <file> being the source file's name
// without its folder.
TRunOutcome RunCaptured(const QString &workDir, const QStringList &argv, QStringList *list,
                        const TCapturedLineProc &lineProc, const TRunHooks &hooks = {});

// The user's private folder for the tool files, with its trailing slash: $XDG_RUNTIME_DIR when
// it is a real folder of the user with mode 0700, else <system temp>/movarin-<uid>, created
// 0700. Throws ERunTimeError (French text, UTF-8) when that folder cannot be created or is not
// private (a link, another user's, open to group or others).
QString GetTempDir();
