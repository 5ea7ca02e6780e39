#include "llm/MachineResources.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace pellora::MachineResources {

uint64_t physicalMemoryBytes()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return uint64_t(pages) * uint64_t(pageSize);
}

int64_t processorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    return std::max<int64_t>(1, std::thread::hardware_concurrency());
}

} // namespace pellora::MachineResources
