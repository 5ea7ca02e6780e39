// Stands in for the app's binary beside a copy of the `pellora` command: prints the arguments and
// the environment it was started with, one per line, and nothing else.
#include <cstdio>

int main(int argc, char* argv[], char* envp[])
{
    for (int i = 0; i < argc; ++i)
        std::printf("argument: %s\n", argv[i]);
    for (char** entry = envp; *entry != nullptr; ++entry)
        std::printf("environment: %s\n", *entry);
    return 0;
}
