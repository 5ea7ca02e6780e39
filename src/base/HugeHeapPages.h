#pragma once

namespace pellora::HugeHeapPages {

// Start-up reads every note of the store into memory; in pages of 4 KiB that is tens of thousands
// of page faults, which cost more than the reading itself. The C library backs its heap with the
// kernel's transparent huge pages (2 MiB) when its tunable glibc.malloc.hugetlb says so, and
// tunables are read only when a process starts (see StartDefaultsAtLoad.cpp).
inline constexpr const char* tunable = "glibc.malloc.hugetlb";

// The "GLIBC_TUNABLES=…" entry that asks for huge heap pages, keeping the tunables `environment`
// (a null-terminated array of "NAME=value") already sets, allocated with malloc; null when those
// already say something about huge heap pages (the user's own choice stands) or memory ran out.
// Plain C string functions and malloc only: it runs before the C library has initialised.
char* entryAskingForThem(const char* const* environment);

} // namespace pellora::HugeHeapPages
