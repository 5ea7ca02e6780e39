// Gives the OpenMP runtime the app's defaults. libgomp reads its environment once, in its own
// initialiser, which runs before main() when the program links it (through ggml or Tesseract).
// A variable set before then does not survive either: the C library's initialiser, which runs
// after an executable's pre-initialisers, puts back the environment the process started with.
// So when the defaults are missing, the executable starts itself again with them at once, before
// any library has initialised, and the new image goes on. Only an executable may have
// pre-initialisers, so the object is pulled in by name: see pellora_openmp_defaults() in
// cmake/PelloraTargets.cmake. The C library is not initialised yet here: plain system calls and
// malloc only (getenv still sees an empty environment).
#include "base/OpenMPDefaults.h"

#include <unistd.h>

#include <cstdlib>

extern "C" {

// Referenced by the executables' link options so the linker keeps this object.
extern const int pellora_openmp_defaults_at_load;
const int pellora_openmp_defaults_at_load = 1;

static void startAgainWithOpenMPDefaults(int, char** argv, char** envp)
{
    const char* entry = pellora::OpenMPDefaults::missingEntry(envp);
    if (entry == nullptr)
        return;
    size_t count = 0;
    while (envp != nullptr && envp[count] != nullptr)
        ++count;
    auto* environment = static_cast<char**>(std::malloc((count + 2) * sizeof(char*)));
    if (environment == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
        environment[i] = envp[i];
    environment[count] = const_cast<char*>(entry);
    environment[count + 1] = nullptr;
    execve("/proc/self/exe", argv, environment);
    // Not started again (no /proc): the runtime's own default applies.
    std::free(environment);
}

__attribute__((section(".preinit_array"), used)) static void (*const openMPDefaultsAtLoad)(int, char**, char**) =
    startAgainWithOpenMPDefaults;
}
