/*
 * Opens a store in a fixed order: the database first, then a context that takes it over, then the
 * records. If opening or loading fails, the error comes back without a container.
 */
#include "store/ModelContainer.h"

#include "store/ModelContext.h"

namespace pellora {

ModelContainer::ModelContainer(std::unique_ptr<ModelContext> context, StoreConfiguration configuration)
    : m_mainContext(std::move(context))
    , m_configuration(std::move(configuration))
{
}

ModelContainer::~ModelContainer() = default;

ModelContainerResult ModelContainer::create(const StoreEntityDescriptions& schema, const StoreConfiguration& configuration)
{
    StoreError error;
    auto store = SqliteStore::open(schema, configuration, &error);
    if (!store)
        return { nullptr, error };
    std::unique_ptr<ModelContext> context(new ModelContext(std::move(store)));
    if (!context->loadAll(&error))
        return { nullptr, error };
    context->noteReadOnlyAtOpen();
    // The constructor is private, which std::make_shared could not call.
    return { std::shared_ptr<ModelContainer>(new ModelContainer(std::move(context), configuration)), std::nullopt };
}

} // namespace pellora
