#pragma once

#include <cstdint>

namespace pellora {

// What the operating system reports about the machine the model runs on.
namespace MachineResources {

// Installed physical memory in bytes; 0 when it cannot be read.
uint64_t physicalMemoryBytes();

// Logical processors this process may run on: the CPU affinity mask when there is one (a
// container or `taskset` limits it), otherwise every online processor; at least 1.
int64_t processorCount();

} // namespace MachineResources

} // namespace pellora
