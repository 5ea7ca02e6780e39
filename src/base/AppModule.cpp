/*
 * Lists the folders that may hold the app's modules, and fetches a function by name from the first
 * module file that opens and has it. The steps are separate: the caller hands entry() a folder
 * list, such as the one from places().
 */
#include "base/AppModule.h"

#include <dlfcn.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include <climits>

namespace pellora::AppModule {

namespace {

// The folder of this process's executable, links resolved.
QString executableFolder()
{
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the returned length marks the end of the path.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    return QFileInfo(QString::fromLocal8Bit(path, int(length))).absolutePath();
}

} // namespace

QStringList places()
{
    QStringList folders;
    if (const QString beside = executableFolder(); !beside.isEmpty())
        folders.append(beside);
#ifdef PELLORA_MODULES_BUILD_DIR
    if (const QString built = QStringLiteral(PELLORA_MODULES_BUILD_DIR); !folders.contains(built))
        folders.append(built);
#endif
    return folders;
}

void* entry(const QStringList& folders, const char* file, const char* entry)
{
    for (const QString& folder : folders) {
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(file));
        // RTLD_NOW resolves the module's functions here, so a copy that lacks one fails now and
        // the next folder is tried, instead of failing at a later call.
        void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            continue;
        if (void* function = dlsym(handle, entry))
            return function;
        dlclose(handle);
    }
    return nullptr;
}

} // namespace pellora::AppModule
