#pragma once

#include "store/SqliteStore.h"
#include "store/StoreEntityDescriptions.h"
#include "store/StoreError.h"

#include <memory>
#include <optional>

namespace pellora {

class ModelContainer;
class ModelContext;

// The outcome of opening a store: the open container, or the error that opening raised.
struct ModelContainerResult {
    std::shared_ptr<ModelContainer> container;
    std::optional<StoreError> error;

    bool isOpen() const { return container != nullptr; }
};

// An open store and its main context.
class ModelContainer {
public:
    // Opens (or creates) the store and loads its records. Never throws: failure is the error side.
    static ModelContainerResult create(const StoreEntityDescriptions& schema, const StoreConfiguration& configuration);

    ~ModelContainer();
    ModelContainer(const ModelContainer&) = delete;
    ModelContainer& operator=(const ModelContainer&) = delete;

    ModelContext& mainContext() const { return *m_mainContext; }
    const StoreConfiguration& configuration() const { return m_configuration; }

private:
    ModelContainer(std::unique_ptr<ModelContext> context, StoreConfiguration configuration);

    std::unique_ptr<ModelContext> m_mainContext;
    StoreConfiguration m_configuration;
};

} // namespace pellora
