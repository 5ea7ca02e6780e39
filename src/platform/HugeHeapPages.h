#pragma once

#include <QByteArray>

#include <optional>

namespace pellora {

// Start-up reads every note of the store into memory; in pages of 4 KiB that is tens of thousands
// of page faults, which cost more than the reading itself. The C library backs its heap with the
// kernel's transparent huge pages (2 MiB) when its tunable glibc.malloc.hugetlb says so, and
// tunables are read only when a process starts.

// The GLIBC_TUNABLES value that asks for huge heap pages, keeping what `current` sets; none when
// `current` already says something about them (the user's own choice stands).
std::optional<QByteArray> tunablesWithHugeHeapPages(const QByteArray& current);

// Starts this program again in this process (same id, arguments and environment) with huge heap
// pages asked for, unless they already are; returns only when that is not needed or not
// possible, the program then going on as it is. Call first thing in main(), before any thread.
void restartWithHugeHeapPages(char** argv);

} // namespace pellora
