// SqliteStore: what a writer on another thread needs, and the store it opens there.
#include "store/SqliteStore.h"

#include <utility>

namespace pellora {

// Lets a save run on another thread through a connection of its own. writerRecipe gathers what
// that needs from the open store, and openWriter builds a second SqliteStore from it, checking the
// file's identity before the connection is configured. leaveTheLogAtClose ends this store's
// checkpointer and has its connection leave the log when it closes.
void SqliteStore::leaveTheLogAtClose()
{
    m_leavesTheLog = true;
    m_checkpointer.reset();
    m_connection->leaveTheLogAtClose();
}

std::optional<SqliteStore::WriterRecipe> SqliteStore::writerRecipe() const
{
    // The path can still change hands after this check, so openWriter compares the identity again.
    if (m_configuration.isStoredInMemoryOnly || !m_file || isReadOnly() || fileIdentity(m_configuration.path) != m_file)
        return std::nullopt;
    return WriterRecipe { m_schema, m_configuration, *m_file, m_busyTimeoutMs };
}

std::unique_ptr<SqliteStore> SqliteStore::openWriter(const WriterRecipe& recipe, StoreError* error)
{
    const QString& path = recipe.configuration.path;
    SqliteConnection::Error sqlError;
    auto connection = SqliteConnection::open(path, SqliteConnection::Mode::ReadWrite, &sqlError);
    std::unique_ptr<SqliteStore> store;
    if (connection)
        store.reset(new SqliteStore(recipe.schema, recipe.configuration, std::move(connection)));
    const auto refuse = [&](const QString& what, StoreFailure failure) {
        if (error != nullptr)
            *error = StoreError { QStringLiteral("Your changes couldn’t be saved to “%1” (%2).").arg(path, what), failure, {} };
        return nullptr;
    };
    if (!store)
        return refuse(sqlError.message, StoreFailure::readOnly);
    // Opened by path: only the file the store opened takes its changes.
    store->m_file = fileIdentity(path);
    if (store->m_file != recipe.file)
        return refuse(QStringLiteral("the file was replaced or removed since it was opened"), StoreFailure::replaced);
    // SQLite may open a file read-only although writing was asked for, so a successful open proves
    // nothing yet.
    if (store->m_connection->isReadOnly())
        return refuse(QStringLiteral("the file refuses to be written"), StoreFailure::readOnly);
    store->setBusyTimeout(recipe.busyTimeoutMs);
    if (!store->configureConnection(Durability::Normal, error))
        return nullptr;
    // beginTransaction relies on this watch to notice a file written over in place.
    store->watchTheFile();
    return store;
}

} // namespace pellora
