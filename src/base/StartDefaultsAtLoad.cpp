// Gives the process the app's start-up defaults: the OpenMP runtime's waiting (OpenMPDefaults.h)
// and huge heap pages (HugeHeapPages.h). Both are read once, before main(): libgomp in its own
// initialiser when the program links it (through ggml or Tesseract), the C library's tunables when
// the process starts. A variable set before then does not survive either: the C library's
// initialiser, which runs after an executable's pre-initialisers, puts back the environment the
// process started with. So when a default is missing, the executable starts itself again with
// them all at once (same id and arguments), before any library has initialised, and the new image
// goes on. Only an executable may have pre-initialisers, so the object is pulled in by name: see
// pellora_start_defaults() in cmake/PelloraTargets.cmake. The C library is not initialised yet
// here: plain system calls, string functions and malloc only (getenv still sees an empty
// environment).
#include "base/HugeHeapPages.h"
#include "base/OpenMPDefaults.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern "C" {

// Referenced by the executables' link options so the linker keeps this object.
extern const int pellora_start_defaults_at_load;
const int pellora_start_defaults_at_load = 1;

static void startAgainWithDefaults(int, char** argv, char** envp)
{
    const char* spinCount = pellora::OpenMPDefaults::missingEntry(envp);
    char* tunables = pellora::HugeHeapPages::entryAskingForThem(envp);
    if (spinCount == nullptr && tunables == nullptr)
        return;
    size_t count = 0;
    while (envp != nullptr && envp[count] != nullptr)
        ++count;
    auto* environment = static_cast<char**>(std::malloc((count + 3) * sizeof(char*)));
    if (environment == nullptr) {
        std::free(tunables);
        return;
    }
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i)
        if (tunables == nullptr || std::strncmp(envp[i], "GLIBC_TUNABLES=", 15) != 0) // replaced below
            environment[kept++] = envp[i];
    if (spinCount != nullptr)
        environment[kept++] = const_cast<char*>(spinCount);
    if (tunables != nullptr)
        environment[kept++] = tunables;
    environment[kept] = nullptr;
    execve("/proc/self/exe", argv, environment);
    // Not started again (no /proc): the runtime's and the C library's own defaults apply.
    std::free(tunables);
    std::free(environment);
}

__attribute__((section(".preinit_array"), used)) static void (*const startDefaultsAtLoad)(int, char**, char**) =
    startAgainWithDefaults;
}
