#pragma once

#include "store/ModelContainer.h"
#include "store/StoreLock.h"

#include <QString>

#include <memory>

namespace pellora {

// True when the process runs under the test harness ("XCTestConfigurationFilePath" present in the
// environment, whatever its value). Read once.
bool isRunningTests();

// Where the store file lives: "default.store" in the application data folder (user-only); empty
// when that folder cannot be made.
QString defaultStorePath();

// The store configuration: in memory only under the test harness, else the file above.
StoreConfiguration storeConfiguration(bool runningTests);

// Hands this process's lock on the store file (taken at start-up, see StoreLock) to the store,
// which keeps it until the process ends.
void holdSharedStoreLock(std::unique_ptr<StoreLock> lock);

// Opens the app's store with appEntities() and the configuration for isRunningTests(). A store file
// is opened only under its lock (the one handed over, else taken here): while another process
// holds it, the outcome is that sentence. Never throws.
ModelContainerResult makeModelContainer();

// The process's one store: opened on first read and kept, open or failed, for the life of the
// process; never retried. Read it first on the GUI thread (its context lives there).
const ModelContainerResult& sharedModelContainer();

} // namespace pellora
