// A program with the app's OpenMP defaults hook that links the OpenMP runtime, as the app does:
// prints its arguments, then what the runtime read from the environment when it loaded.
#include <omp.h>

#include <cstdio>

int main(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        std::printf("argument: %s\n", argv[i]);
    std::fflush(stdout);
    omp_display_env(1); // on standard error
    return 0;
}
