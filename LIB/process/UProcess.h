#pragma once

#include <QString>

#include <functional>
#include <sys/types.h>
#include <vector>

struct TProcRecord
{
    QString Name; // executable file name, without folder
    quint32 ID = 0;
    QString Path; // the executable's path (" (deleted)" taken off), empty like Name
};

// The last snapshot of the running processes, one entry for each process listed in /proc (no
// limit on their number); an entry with an empty name (a process that could not be read)
// never matches.
extern std::vector<TProcRecord> ProcTable;

void TakeProcessSnapshot();

// Whether the process pid still runs (or is a zombie not yet reaped), also when it is another
// user's; false for 0 and below.
bool ProcessRuns(qint64 pid);

// Ends (SIGKILL) the one process pid, such as the child a run reported through its started hook
// (its number stays its own until the run has reaped it). A process already gone, or a number
// that names no single process (0 or below), is silently passed over. Does not wait for it.
void KillProcess(pid_t pid);

// Ends (SIGKILL) every process whose executable file name equals the file name part of path
// (after the last '/'), ASCII letters compared without regard to case; a path ending in '/'
// ends nothing. Spared: a match whose parent process is another running Movarin (its
// executable's file name is exactly "movarin" and it is not the calling process), since that
// is another copy's encoder or player, not a stray. Processes that cannot be signalled are
// passed over. Does not wait for them to end. Like any other match, the calling process itself
// is not spared, nor are the calling process's own children.
void KillProcessByName(const QString &path);

// Told a match's executable path, true when that process must be spared.
using TSparedProc = std::function<bool(const QString &executablePath)>;
// The same, sparing also every match for which spared (when set) is true: a tool that runs
// from another running copy's own folder, whatever its parent.
void KillProcessByName(const QString &path, const TSparedProc &spared);

// Whether a process of this user other than the calling one runs an executable whose file name
// is exactly name.
bool OtherProcessNamedRuns(const QString &name);
