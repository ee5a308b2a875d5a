#pragma once

#include <QString>

#include <vector>

struct TProcRecord
{
    QString Name; // executable file name, without folder
    quint32 ID = 0;
};

// The last snapshot of the running processes, one entry for each process listed in /proc (no
// limit on their number); an entry with an empty name (a process that could not be read)
// never matches.
extern std::vector<TProcRecord> ProcTable;

void TakeProcessSnapshot();

// Ends (SIGKILL) every process whose executable file name equals the file name part of path
// (after the last '/'), ASCII letters compared without regard to case; a path ending in '/'
// ends nothing. Processes that cannot be signalled are passed over. Does not wait for them to
// end. Like any other match, the calling process itself is not spared.
void KillProcessByName(const QString &path);
