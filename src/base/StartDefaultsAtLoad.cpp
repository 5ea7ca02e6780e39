// Gives the process the app's start-up defaults: the OpenMP runtime's waiting (OpenMPDefaults.h)
// and huge heap pages (HugeHeapPages.h). Both are read once, before main(): libgomp in its own
// initialiser when the program links it (through ggml or Tesseract), the C library's tunables when
// the process starts. A variable set before then does not survive either: the C library's
// initialiser, which runs after an executable's pre-initialisers, puts back the environment the
// process started with. The `pellora` command (src/launcher) starts the app with them already in
// its environment, so this finds nothing missing then; when the binary is started some other way
// and a default is missing, the executable starts itself again with them all at once (same id and
// arguments), before any library has initialised, and the new image goes on (at the cost of
// loading every library twice). Only an executable may have pre-initialisers, so the object is pulled in by name: see
// pellora_start_defaults() in cmake/PelloraTargets.cmake. The C library is not initialised yet
// here: plain system calls, string functions and malloc only (getenv still sees an empty
// environment).
#include "base/StartDefaultsEnvironment.h"

#include <unistd.h>

extern "C" {

// Referenced by the executables' link options so the linker keeps this object.
extern const int pellora_start_defaults_at_load;
const int pellora_start_defaults_at_load = 1;

static void startAgainWithDefaults(int, char** argv, char** envp)
{
    pellora::StartDefaultsEnvironment::WithDefaults environment = pellora::StartDefaultsEnvironment::make(envp);
    if (environment.entries == nullptr)
        return;
    execve("/proc/self/exe", argv, environment.entries);
    // Not started again (no /proc): the runtime's and the C library's own defaults apply.
    pellora::StartDefaultsEnvironment::release(environment);
}

__attribute__((section(".preinit_array"), used)) static void (*const startDefaultsAtLoad)(int, char**, char**) =
    startAgainWithDefaults;
}
