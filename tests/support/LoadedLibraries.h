#pragma once

#include <QString>

namespace pellora::test {

// The path of a library loaded in this process whose file name starts with `name` (the first the
// loader lists); empty when none is loaded.
QString loadedLibrary(const char* name);

inline bool isLoaded(const char* name)
{
    return !loadedLibrary(name).isEmpty();
}

} // namespace pellora::test
