/*
 * Builds a new environment array around borrowed strings: only the array and the tunables entry
 * are allocated, so release() frees just those two and the source environment must outlive the
 * result.
 */
#include "base/StartDefaultsEnvironment.h"

#include "base/HugeHeapPages.h"
#include "base/OpenMPDefaults.h"

#include <cstdlib>
#include <cstring>

namespace pellora::StartDefaultsEnvironment {

WithDefaults make(char* const* environment)
{
    const char* spinCount = OpenMPDefaults::missingEntry(environment);
    char* tunables = HugeHeapPages::entryAskingForThem(environment);
    if (spinCount == nullptr && tunables == nullptr)
        return {};
    size_t count = 0;
    while (environment != nullptr && environment[count] != nullptr)
        ++count;
    // Three extra slots cover both possible additions and the closing null; two variables with
    // both defaults missing need five.
    auto* entries = static_cast<char**>(std::malloc((count + 3) * sizeof(char*)));
    if (entries == nullptr) {
        std::free(tunables);
        return {};
    }
    size_t kept = 0;
    // The old tunables entry is dropped only when a new one exists, so the name never appears
    // twice.
    for (size_t i = 0; i < count; ++i)
        if (tunables == nullptr || std::strncmp(environment[i], "GLIBC_TUNABLES=", 15) != 0) // replaced below
            entries[kept++] = environment[i];
    if (spinCount != nullptr)
        entries[kept++] = const_cast<char*>(spinCount);
    if (tunables != nullptr)
        entries[kept++] = tunables;
    entries[kept] = nullptr;
    return {entries, tunables};
}

void release(WithDefaults& made)
{
    std::free(made.tunables);
    std::free(made.entries);
    made = {};
}

} // namespace pellora::StartDefaultsEnvironment
