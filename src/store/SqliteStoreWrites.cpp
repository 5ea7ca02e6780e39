// SqliteStore: transactions, row writes and the steps of a save taken for another connection.
#include "store/SqliteStore.h"

#include "store/Record.h"
#include "store/StoreFileWatch.h"
#include "store/StoreTableMaker.h"

namespace pellora {

bool SqliteStore::writeFailed(const SqliteConnection::Error& sqlError, StoreError* error)
{
    StoreError failure = this->sqlError(QStringLiteral("Your changes couldn’t be saved to “%1”.").arg(displayName()), sqlError);
    if (failure.failure == StoreFailure::readOnly && !m_configuration.isStoredInMemoryOnly
        && journalRefusesWrites(m_configuration.path))
        m_journalRefused = true;
    if (error != nullptr)
        *error = std::move(failure);
    return false;
}

bool SqliteStore::beginTransaction(StoreError* error)
{
    // A file put in the store's place (a backup restored, a sync tool) or its removal leaves this
    // connection on a file nobody will open again: a save into it would be lost at quit.
    if (m_file && fileIdentity(m_configuration.path) != m_file) {
        if (error != nullptr)
            *error = StoreError { QStringLiteral("Your changes couldn’t be saved to “%1” because the file was replaced or "
                                                 "removed since it was opened.").arg(displayName()),
                                  StoreFailure::replaced, {} };
        return false;
    }
    // The same file written over by another hand (a backup copied over it in place) holds other
    // pages than the ones this connection knows: a save would mix the two.
    if (m_watch && !m_watch->isAsLeft()) {
        if (error != nullptr)
            *error = StoreError { QStringLiteral("Your changes couldn’t be saved to “%1” because another program wrote over "
                                                 "the file since it was opened.").arg(displayName()),
                                  StoreFailure::replaced, {} };
        return false;
    }
    reopenIfReadOnly();
    SqliteConnection::Error sqlError;
    if (m_connection->executeScript(QStringLiteral("BEGIN IMMEDIATE"), &sqlError))
        return true;
    return writeFailed(sqlError, error);
}

bool SqliteStore::commitTransaction(StoreError* error)
{
    SqliteConnection::Error sqlError;
    if (m_connection->executeScript(QStringLiteral("COMMIT"), &sqlError))
        return true;
    return writeFailed(sqlError, error);
}

void SqliteStore::rollbackTransaction()
{
    // After some failures SQLite has already rolled back by itself; that error is of no interest.
    m_connection->executeScript(QStringLiteral("ROLLBACK"));
}

bool SqliteStore::insertRow(const Record& record, std::span<const qint64> toOneKeys, StoreError* error)
{
    const auto& entity = record.entity();
    const QString& sql = m_statements.of(entity).insert;
    const auto values = insertValues(record, toOneKeys);
    SqliteConnection::Error sqlError;
    if (m_connection->execute(sql, values, &sqlError))
        return true;
    return writeFailed(sqlError, error);
}

bool SqliteStore::updateRow(const Record& record, std::span<const qint64> toOneKeys, StoreError* error)
{
    return runStep(updateStep(record, toOneKeys), error);
}

bool SqliteStore::deleteRow(const Record& record, StoreError* error)
{
    const auto& entity = record.entity();
    const QString& sql = m_statements.of(entity).remove;
    const SqlValue key = record.storeKey();
    SqliteConnection::Error sqlError;
    if (m_connection->execute(sql, std::span(&key, 1), &sqlError))
        return true;
    return writeFailed(sqlError, error);
}

bool SqliteStore::writeLargeValue(const Record& record, int index, const std::optional<QByteArray>& value, StoreError* error)
{
    return runStep(largeValueStep(record, index, value), error);
}

SqliteStore::WriteStep SqliteStore::updateStep(const Record& record, std::span<const qint64> toOneKeys)
{
    const auto& entity = record.entity();
    return WriteStep { m_statements.update(entity, unreadMask(record)), updateValues(record, toOneKeys), entity.name };
}

SqliteStore::WriteStep SqliteStore::insertStep(const Record& record, std::span<const qint64> toOneKeys)
{
    return WriteStep { m_statements.of(record.entity()).insert, insertValues(record, toOneKeys), {} };
}

SqliteStore::WriteStep SqliteStore::deleteStep(const Record& record)
{
    return WriteStep { m_statements.of(record.entity()).remove, { record.storeKey() }, {} };
}

SqliteStore::WriteStep SqliteStore::largeValueStep(const Record& record, int index, const std::optional<QByteArray>& value)
{
    const auto& sql = m_statements.of(record.entity());
    const auto slot = static_cast<std::size_t>(index);
    if (value)
        return WriteStep { sql.writeLarge.at(slot), { record.storeKey(), *value }, {} };
    return WriteStep { sql.removeLarge.at(slot), { record.storeKey() }, {} };
}

bool SqliteStore::runStep(const WriteStep& step, StoreError* error)
{
    SqliteConnection::Error sqlError;
    if (!m_connection->execute(step.sql, step.values, &sqlError))
        return writeFailed(sqlError, error);
    if (!step.rowOf.isEmpty() && m_connection->changes() != 1) {
        // The row is gone: something outside this context deleted it. Writing on would report
        // a change as saved that the store does not hold.
        if (error != nullptr)
            *error = StoreError { QStringLiteral("Your changes couldn’t be saved to “%1” because a %2 is no longer in the store.")
                                      .arg(displayName(), step.rowOf),
                                  StoreFailure::recordGone, {} };
        return false;
    }
    return true;
}

bool SqliteStore::writeSteps(const std::vector<WriteStep>& steps, StoreError* error)
{
    if (!beginTransaction(error))
        return false;
    for (const auto& step : steps) {
        if (!runStep(step, error)) {
            rollbackTransaction();
            return false;
        }
    }
    if (commitTransaction(error))
        return true;
    rollbackTransaction();
    return false;
}

bool SqliteStore::foreignKeyViolations(std::vector<StoredRow>* rows, StoreError* error)
{
    // Side tables are named "<entity>_<value>" and keyed by their owner's key.
    auto ownerOf = [this](const QString& table) -> const EntityDescription* {
        for (const auto* entity : m_schema.entities) {
            if (table == entity->name)
                return entity;
            for (int i = 0; i < static_cast<int>(entity->largeValues.size()); ++i)
                if (table == sideTable(*entity, i))
                    return entity;
        }
        return nullptr;
    };
    SqliteConnection::Error sqlError;
    const bool ok = m_connection->query(QStringLiteral("PRAGMA foreign_key_check"), {}, [&](const SqliteRow& row) {
        if (const auto* entity = ownerOf(row.text(0)); entity != nullptr && !row.isNull(1))
            rows->push_back(StoredRow { entity->type, row.integer(1) });
        return true;
    }, &sqlError);
    if (!ok && error != nullptr)
        *error = this->sqlError(QStringLiteral("Your changes couldn’t be checked in “%1”.").arg(displayName()), sqlError);
    return ok;
}

} // namespace pellora
