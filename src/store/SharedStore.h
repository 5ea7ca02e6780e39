#pragma once

#include "store/ModelContainer.h"

#include <QString>

namespace pellora {

// True when the process runs under the test harness ("XCTestConfigurationFilePath" present in the
// environment, whatever its value). Read once.
bool isRunningTests();

// Where the store file lives: "default.store" in the application data folder (user-only); empty
// when that folder cannot be made.
QString defaultStorePath();

// The store configuration: in memory only under the test harness, else the file above.
StoreConfiguration storeConfiguration(bool runningTests);

// Opens the app's store with appSchema() and the configuration for isRunningTests(). Never throws.
ModelContainerResult makeModelContainer();

// The process's one store: opened on first read and kept, open or failed, for the life of the
// process; never retried. Read it first on the GUI thread (its context lives there).
const ModelContainerResult& sharedModelContainer();

} // namespace pellora
