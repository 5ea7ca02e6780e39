// A program with the app's start-up defaults hook that links the OpenMP runtime, as the app does:
// prints its arguments and the C library's tunables, then what the runtime read from the
// environment when it loaded.
#include <omp.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        std::printf("argument: %s\n", argv[i]);
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    std::printf("tunables: %s\n", tunables != nullptr ? tunables : "");
    std::fflush(stdout);
    omp_display_env(1); // on standard error
    return 0;
}
