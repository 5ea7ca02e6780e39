/*
 * Offers the default spin entry only when the environment holds no waiting choice yet.
 */
#include "base/OpenMPDefaults.h"

#include <cstring>

namespace pellora::OpenMPDefaults {

namespace {

bool holds(const char* const* environment, const char* name)
{
    const size_t length = std::strlen(name);
    for (const char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
        // The '=' must follow directly, so a longer name that merely begins with this one does not
        // match.
        if (std::strncmp(*entry, name, length) == 0 && (*entry)[length] == '=')
            return true;
    }
    return false;
}

} // namespace

const char* missingEntry(const char* const* environment)
{
    if (holds(environment, "OMP_WAIT_POLICY") || holds(environment, "GOMP_SPINCOUNT"))
        return nullptr;
    return spinCountEntry;
}

} // namespace pellora::OpenMPDefaults
