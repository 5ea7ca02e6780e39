// The `pellora` command: starts the app's binary in the same process with the app's start-up
// defaults in its environment (base/StartDefaultsEnvironment.h). They must be there when the
// process starts, as the C library and the OpenMP runtime read them only then; without this the
// app would start itself a second time to set them, loading its libraries twice. It links the C
// library only, so its own start costs next to nothing.
#include "base/StartDefaultsEnvironment.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

// The app's binary: PELLORA_APP_FROM_LAUNCHER from the folder of this executable, which holds the
// same relative place in the build tree and under the install prefix. The folder is the kernel's
// own path of this executable, links resolved, so each leading "../" drops its last part.
bool appPath(char (&path)[PATH_MAX])
{
    const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    char* lastSlash = std::strrchr(path, '/');
    if (lastSlash == nullptr)
        return false;
    *lastSlash = '\0'; // the folder
    const char* rest = PELLORA_APP_FROM_LAUNCHER;
    for (; std::strncmp(rest, "../", 3) == 0; rest += 3) {
        lastSlash = std::strrchr(path, '/');
        if (lastSlash == nullptr)
            return false;
        *lastSlash = '\0';
    }
    const size_t folder = std::strlen(path);
    if (folder + 1 + std::strlen(rest) >= PATH_MAX)
        return false;
    path[folder] = '/';
    std::strcpy(path + folder + 1, rest);
    return true;
}

} // namespace

int main(int, char* argv[], char* envp[])
{
    char app[PATH_MAX];
    if (!appPath(app)) {
        std::fprintf(stderr, "pellora: cannot start Pellora AI: this command cannot tell which folder it is in "
                             "(/proc/self/exe is unreadable).\n");
        return 127;
    }
    pellora::StartDefaultsEnvironment::WithDefaults withDefaults = pellora::StartDefaultsEnvironment::make(envp);
    // The same arguments, the first included, so the app still calls itself "pellora".
    execve(app, argv, withDefaults.entries != nullptr ? withDefaults.entries : envp);
    const int error = errno;
    pellora::StartDefaultsEnvironment::release(withDefaults);
    std::fprintf(stderr, "pellora: cannot start Pellora AI: %s: %s. Reinstall the app or rebuild it.\n", app,
                 std::strerror(error));
    return error == ENOENT ? 127 : 126;
}
