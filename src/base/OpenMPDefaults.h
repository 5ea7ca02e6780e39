#pragma once

namespace pellora::OpenMPDefaults {

// How OpenMP threads wait at a barrier unless the user says otherwise: spin about 0.1 ms, then
// sleep. The runtime's own default spins for milliseconds, which on a busy machine burns the
// processors the late team members need (a chat answer did not come in 100 s); sleeping at once
// costs a wake-up at each of the hundreds of barriers per token (half the rate or less). The
// figures are in bench/README.md.
inline constexpr const char* spinCountEntry = "GOMP_SPINCOUNT=10000";

// The entry the app adds to an environment (a null-terminated array of "NAME=value"), or null
// when the environment already holds a choice of the user's: OMP_WAIT_POLICY or GOMP_SPINCOUNT.
const char* missingEntry(const char* const* environment);

} // namespace pellora::OpenMPDefaults
