/*
 * Walks the dynamic loader's list of loaded objects and stops at the first whose file name begins
 * with the given prefix, returning its path as the loader lists it.
 */
#include "support/LoadedLibraries.h"

#include <QFile>

#include <link.h>

#include <cstring>

namespace pellora::test {

QString loadedLibrary(const char* name)
{
    struct Search {
        const char* name;
        const char* found = nullptr;
    } search{name};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            // Only the part after the last slash is compared, so "libfoo" matches
            // /usr/lib/libfoo.so.1.
            const char* slash = info->dlpi_name != nullptr ? std::strrchr(info->dlpi_name, '/') : nullptr;
            const char* file = slash != nullptr ? slash + 1 : info->dlpi_name;
            if (file != nullptr && std::strncmp(file, s->name, std::strlen(s->name)) == 0) {
                s->found = info->dlpi_name;
                return 1;
            }
            return 0;
        },
        &search);
    return search.found != nullptr ? QFile::decodeName(search.found) : QString();
}

} // namespace pellora::test
