#include "store/SharedStore.h"

#include "base/AppPaths.h"
#include "base/TestHarness.h"
#include "store/AppSchema.h"

#include <QDir>

namespace pellora {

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
    if (runningTests)
        return StoreConfiguration { true, QString() };
    return StoreConfiguration { false, defaultStorePath() };
}

ModelContainerResult makeModelContainer()
{
    return ModelContainer::create(appSchema(), storeConfiguration(isRunningTests()));
}

const ModelContainerResult& sharedModelContainer()
{
    // Thread-safe once: concurrent first readers wait for the one attempt.
    static const ModelContainerResult outcome = makeModelContainer();
    return outcome;
}

} // namespace pellora
