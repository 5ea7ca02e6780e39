#pragma once

namespace pellora::test {

// A figure of /proc/self/status in megabytes: "VmRSS:" (now) or "VmHWM:" (the peak); 0 when it
// cannot be read.
double statusMegabytes(const char* field);

// Starts the peak count ("VmHWM:") afresh from what the process holds now, which it returns in
// megabytes. False in *restarted when the kernel would not restart it (the peak then stays the
// process's whole life's).
double resetPeakMemory(bool* restarted = nullptr);

} // namespace pellora::test
