#pragma once

#include <QtGlobal>

#include <optional>

// How much memory a process holds and the machine has, as the kernel tells it.

// The resident memory of process pid in bytes (its pages in RAM, from /proc/<pid>/statm); none
// when the process is gone or cannot be read.
std::optional<qint64> ResidentBytes(qint64 pid);

// The machine's physical memory in bytes; 0 when unknown.
qint64 PhysicalMemoryBytes();
