/*
 * Chooses where the process keeps its data and opens it once. The first call of
 * sharedModelContainer picks the configuration, takes the file's lock unless holdSharedStoreLock
 * already supplied one, and creates the container.
 */
#include "store/SharedStore.h"

#include "base/AppPaths.h"
#include "base/TestHarness.h"
#include "store/AppEntities.h"

#include <QDir>

#include <mutex>

namespace pellora {
namespace {

// The process's lock on its store file, kept to the end; guarded by heldLockMutex.
std::mutex heldLockMutex;
std::unique_ptr<StoreLock> heldLock;

} // namespace

bool isRunningTests()
{
    return isRunningUnderTestHarness();
}

QString defaultStorePath()
{
    const QString folder = AppPaths::applicationDataDir();
    if (folder.isEmpty())
        return QString();
    return QDir(folder).filePath(QStringLiteral("default.store"));
}

StoreConfiguration storeConfiguration(bool runningTests)
{
    // Test runs get a store in memory with no path, so they neither lock nor open the user's file.
    if (runningTests)
        return StoreConfiguration { true, QString() };
    return StoreConfiguration { false, defaultStorePath() };
}

void holdSharedStoreLock(std::unique_ptr<StoreLock> lock)
{
    const std::lock_guard guard(heldLockMutex);
    heldLock = std::move(lock);
}

ModelContainerResult makeModelContainer()
{
    const StoreConfiguration configuration = storeConfiguration(isRunningTests());
    // An empty path, from a missing data folder, skips the lock and is passed on to create.
    if (!configuration.isStoredInMemoryOnly && !configuration.path.isEmpty()) {
        const std::lock_guard guard(heldLockMutex);
        if (!heldLock) {
            StoreError error;
            heldLock = StoreLock::acquire(configuration.path, &error);
            if (!heldLock)
                return ModelContainerResult{nullptr, error};
        }
    }
    return ModelContainer::create(appEntities(), configuration);
}

const ModelContainerResult& sharedModelContainer()
{
    // Thread-safe once: concurrent first readers wait for the one attempt.
    static const ModelContainerResult outcome = makeModelContainer();
    // A failed attempt is kept too: later calls return the same error without trying again.
    return outcome;
}

} // namespace pellora
