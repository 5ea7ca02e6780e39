/*
 * Builds one environment entry that adds a setting to those GLIBC_TUNABLES already holds.
 * entryAskingForThem looks up the present value, gives up if that names the tunable, and otherwise
 * joins the old value and the new pair in a fresh buffer.
 */
#include "base/HugeHeapPages.h"

#include <cstdlib>
#include <cstring>

namespace pellora::HugeHeapPages {

namespace {

constexpr char variable[] = "GLIBC_TUNABLES=";

const char* currentTunables(const char* const* environment)
{
    const size_t length = std::strlen(variable);
    for (const char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry)
        if (std::strncmp(*entry, variable, length) == 0)
            return *entry + length;
    return nullptr;
}

// Whether the "name=value" pairs joined by ':' name the tunable.
bool names(const char* tunables)
{
    const size_t length = std::strlen(tunable);
    for (const char* pair = tunables; pair != nullptr; pair = std::strchr(pair, ':')) {
        if (*pair == ':')
            ++pair;
        // The character after the name must end it, so a longer name with the same beginning
        // doesn't count.
        if (std::strncmp(pair, tunable, length) == 0 && (pair[length] == '=' || pair[length] == ':' || pair[length] == '\0'))
            return true;
    }
    return false;
}

} // namespace

char* entryAskingForThem(const char* const* environment)
{
    const char* current = currentTunables(environment);
    if (current != nullptr && names(current))
        return nullptr;
    // 1: madvise the heap for transparent huge pages, which the kernel then uses where it can.
    const char asked[] = "=1";
    const size_t kept = current != nullptr && *current != '\0' ? std::strlen(current) + 1 : 0;
    // With nothing set this is 15 + 0 + 20 + 2 + 1 = 38 bytes; a present value of 10 characters
    // adds 11, one of them for the ':'.
    const size_t size = std::strlen(variable) + kept + std::strlen(tunable) + std::strlen(asked) + 1;
    auto* entry = static_cast<char*>(std::malloc(size));
    if (entry == nullptr)
        return nullptr;
    std::strcpy(entry, variable);
    if (kept != 0) {
        std::strcat(entry, current);
        std::strcat(entry, ":");
    }
    std::strcat(entry, tunable);
    std::strcat(entry, asked);
    return entry;
}

} // namespace pellora::HugeHeapPages
