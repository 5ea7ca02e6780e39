#pragma once

namespace pellora::OpenMPDefaults {

// How OpenMP threads wait at a barrier unless the user says otherwise: spin briefly, then sleep.
// The runtime's own default spins for milliseconds, which on a busy machine burns the processor
// a late team member needs (a chat answer took 35 times as long); sleeping at once costs a
// wake-up at each of the hundreds of barriers per token on an idle one. bench/README.md has the
// figures.
inline constexpr const char* spinCountEntry = "GOMP_SPINCOUNT=10000";

// The entry the app adds to an environment (a null-terminated array of "NAME=value"), or null
// when the environment already holds a choice of the user's: OMP_WAIT_POLICY or GOMP_SPINCOUNT.
const char* missingEntry(const char* const* environment);

} // namespace pellora::OpenMPDefaults
