/*
 * Reports installed memory and usable processors, taking one from sysconf and the other from
 * ComputeTeams.
 */
#include "llm/MachineResources.h"

#include "base/ComputeTeams.h"

#include <unistd.h>

namespace pellora::MachineResources {

uint64_t physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 on failure, which must not reach the unsigned product.
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return uint64_t(pages) * uint64_t(pageSize);
}

int64_t processorCount()
{
    return ComputeTeams::availableProcessors();
}

} // namespace pellora::MachineResources
