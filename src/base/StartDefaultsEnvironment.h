#pragma once

namespace pellora::StartDefaultsEnvironment {

// An environment for starting the app with its start-up defaults: the OpenMP runtime's waiting
// (OpenMPDefaults.h) and huge heap pages (HugeHeapPages.h), each added only where the user's
// environment says nothing about it.
struct WithDefaults {
    char** entries = nullptr; // null-terminated, allocated with malloc; null: nothing is missing
    char* tunables = nullptr; // the "GLIBC_TUNABLES=…" entry in `entries` when it was made here
};

// `environment` (a null-terminated array of "NAME=value") with the missing defaults added and a
// GLIBC_TUNABLES it extends replaced; `entries` is null when nothing is missing or memory ran out.
// Plain C string functions and malloc only: it also runs before the C library has initialised.
WithDefaults make(char* const* environment);

// Frees what make() allocated (the entries it kept from `environment` stay).
void release(WithDefaults& made);

} // namespace pellora::StartDefaultsEnvironment
