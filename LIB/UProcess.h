#pragma once

#include <QString>

#include <vector>

struct TProcRecord
{
    QString Name; // executable file name, without folder
    quint32 ID = 0;
};

// The last snapshot of the running processes; an entry with an empty name never matches.
extern std::vector<TProcRecord> ProcTable;

void TakeProcessSnapshot();

// Ends (SIGKILL) every process whose executable file name equals the file name part of path,
// ASCII letters compared without regard to case. Does not wait for them to end.
void KillProcessByName(const QString &path);
