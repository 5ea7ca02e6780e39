// SqliteStore: reading rows and values, steadily when the file is read as it stands.
#include "store/SqliteStore.h"

#include "store/Record.h"
#include "store/SqliteResultCode.h"
#include "store/StoreLog.h"
#include "store/StoreReaders.h"
#include "store/StoreTableMaker.h"

namespace pellora {

// Reads rows, single values and the largest key through the store's connection, and makes readers
// that work from the file's path instead. The load methods and the size query hand their SQL to
// readSteadily as a callback, which may run several times while m_readAsItStands is set; a result
// counts only if the file still stands as m_stoodAt recorded. When it has changed,
// readAgainFromTheFile swaps in a new connection and renews both members with it. A callback must
// therefore go through m_connection afresh on each run and clear what an earlier run left.
bool SqliteStore::readSteadily(const std::function<bool(SqliteConnection::Error*)>& read, SqliteConnection::Error* error)
{
    // The flag is tested on each pass because reading the file again can clear it. The bound keeps
    // a file that is written without pause from holding the caller for good.
    for (int attempt = 0; m_readAsItStands && attempt < readsWhileChanging; ++attempt) {
        // A connection that read the file as it stood before a change would mix its pages with
        // the new ones: it goes first.
        if (!isStillAsItStood(m_configuration.path, m_stoodAt) && !readAgainFromTheFile(error))
            return false;
        if (!m_readAsItStands)
            break; // the journal another program made can be read through: SQLite follows changes then
        const bool ok = read(error);
        // A failure too is passed on only if the file stood still, as the change may have caused
        // it. Otherwise the outcome is dropped and the next pass opens the file again.
        if (isStillAsItStood(m_configuration.path, m_stoodAt))
            return ok;
    }
    if (!m_readAsItStands)
        return read(error);
    if (error != nullptr)
        *error = keptChangingError();
    return false;
}

// The members change only once the new connection is open and set up, so a failure leaves the old
// connection and its recorded standing in place.
bool SqliteStore::readAgainFromTheFile(SqliteConnection::Error* error)
{
    // Only the file that was opened holds what this store read: one put in its place is another.
    if (!m_file || fileIdentity(m_configuration.path) != m_file) {
        if (error != nullptr)
            *error = SqliteConnection::Error { sqliteCode::cantOpen,
                                               QStringLiteral("the file was replaced or removed since it was opened"), false };
        return false;
    }
    bool unchanging = false;
    std::optional<StoreFileStanding> stoodAt;
    auto reader = openReader(m_configuration.path, error, &unchanging, &stoodAt);
    // SQLite keeps foreign key enforcement per connection, so the new one has to be told again.
    if (!reader || !reader->execute(QStringLiteral("PRAGMA foreign_keys = ON"), {}, error))
        return false;
    m_connection = std::move(reader);
    m_connection->setBusyTimeout(m_busyTimeoutMs);
    m_readAsItStands = unchanging;
    m_stoodAt = stoodAt;
    qCInfo(lcStore) << "The notes store changed under the app and is read again.";
    return true;
}

// Rows go to the handler while the query runs, unless the file is read as it stands. In the first
// case a failure midway returns false after some rows were already handed on.
bool SqliteStore::loadAll(const EntityDescription& entity, const RowHandler& handler, StoreError* error)
{
    const QString& sql = m_statements.of(entity).selectAll;
    const int attributeCount = static_cast<int>(entity.attributes.size());
    const int toOneCount = static_cast<int>(entity.toOne.size());
    std::vector<bool> readAtOpen(static_cast<std::size_t>(attributeCount));
    for (int i = 0; i < attributeCount; ++i)
        readAtOpen[static_cast<std::size_t>(i)] = entity.deferredEntry(i) == nullptr;
    std::vector<qint64> keys(static_cast<std::size_t>(toOneCount));
    // A store read as it stands may have to be read again from the start: its rows are handed on
    // once the read is whole.
    struct ReadRow {
        qint64 key;
        std::unique_ptr<Record> record;
        // A copy for each row, because keys is filled anew for the next one.
        std::vector<qint64> toOneKeys;
    };
    std::vector<ReadRow> rows;
    // If the flag is false here, readSteadily runs the callback just once, so rows handed on
    // directly cannot come twice.
    const bool handOnLater = m_readAsItStands;
    SqliteConnection::Error sqlError;
    const bool ok = readSteadily([&](SqliteConnection::Error* readError) {
        // Rows of a dropped attempt would otherwise be handed on beside those of the next.
        rows.clear();
        return m_connection->query(sql, {}, [&](const SqliteRow& row) {
            auto record = entity.makeEmpty();
            // Column 0 is the key. Deferred attributes have no column and must not advance the
            // count: with three attributes, the second deferred, columns 1 and 2 load attributes 0
            // and 2, and the first to-one key is column 3.
            int column = 1;
            for (int i = 0; i < attributeCount; ++i)
                if (readAtOpen[static_cast<std::size_t>(i)])
                    entity.attributes[static_cast<std::size_t>(i)].load(*record, row.value(column++));
            for (int i = 0; i < toOneCount; ++i, ++column)
                keys[static_cast<std::size_t>(i)] = row.isNull(column) ? 0 : row.integer(column);
            if (handOnLater)
                rows.push_back(ReadRow { row.integer(0), std::move(record), keys });
            else
                handler(row.integer(0), std::move(record), keys);
            return true;
        }, readError);
    }, &sqlError);
    if (ok)
        for (ReadRow& row : rows)
            handler(row.key, std::move(row.record), row.toOneKeys);
    if (!ok && error != nullptr)
        *error = this->sqlError(QStringLiteral("The notes in “%1” couldn’t be read.").arg(displayName()), sqlError);
    return ok;
}

// A missing row is no error here: the value stays empty and the result is true.
bool SqliteStore::loadLargeValue(const EntityDescription& entity, int index, qint64 key,
                                 std::optional<QByteArray>* value, StoreError* error)
{
    const QString& sql = m_statements.of(entity).selectLarge.at(static_cast<std::size_t>(index));
    const SqlValue parameter = key;
    SqliteConnection::Error sqlError;
    const bool ok = readSteadily([&](SqliteConnection::Error* readError) {
        value->reset();
        return m_connection->query(sql, std::span(&parameter, 1), [value](const SqliteRow& row) {
            *value = row.blob(0);
            return false;
        }, readError);
    }, &sqlError);
    if (!ok && error != nullptr)
        *error = this->sqlError(QStringLiteral("A value couldn’t be read from “%1”.").arg(displayName()), sqlError);
    return ok;
}

// Unlike a large value, a deferred one must have its row: none found is reported as recordGone.
// The value is meaningful only when true is returned.
bool SqliteStore::loadDeferredValue(const EntityDescription& entity, int index, qint64 key, SqlValue* value,
                                    StoreError* error)
{
    const QString& sql = m_statements.of(entity).selectDeferred.at(static_cast<std::size_t>(index));
    const SqlValue parameter = key;
    bool found = false;
    SqliteConnection::Error sqlError;
    const bool ok = readSteadily([&](SqliteConnection::Error* readError) {
        // A row seen by a dropped attempt may be gone in the next, so the answer must come from
        // the last run alone.
        found = false;
        return m_connection->query(sql, std::span(&parameter, 1), [value, &found](const SqliteRow& row) {
            *value = row.value(0);
            found = true;
            return false;
        }, readError);
    }, &sqlError);
    if (ok && found)
        return true;
    if (error != nullptr) {
        const QString what = QStringLiteral("A value couldn’t be read from “%1”.").arg(displayName());
        *error = ok ? StoreError { what, StoreFailure::recordGone, {} } : this->sqlError(what, sqlError);
    }
    return false;
}

bool SqliteStore::largeValueSize(const EntityDescription& entity, int index, qint64 key, std::optional<qint64>* size,
                                 StoreError* error)
{
    const QString& sql = m_statements.of(entity).sizeLarge.at(static_cast<std::size_t>(index));
    const SqlValue parameter = key;
    SqliteConnection::Error sqlError;
    const bool ok = readSteadily([&](SqliteConnection::Error* readError) {
        size->reset();
        return m_connection->query(sql, std::span(&parameter, 1), [size](const SqliteRow& row) {
            // A null size and a missing row both leave the size empty, and the call still
            // succeeds.
            if (!row.isNull(0))
                *size = row.integer(0);
            return false;
        }, readError);
    }, &sqlError);
    if (!ok && error != nullptr)
        *error = this->sqlError(QStringLiteral("A value couldn’t be read from “%1”.").arg(displayName()), sqlError);
    return ok;
}

SqliteStore::DeferredValuesReader SqliteStore::deferredValuesReader(const EntityDescription& entity, int index)
{
    // A store without a file has no path for a second reader to open, so the reader returned is
    // empty.
    if (m_configuration.isStoredInMemoryOnly || !m_file)
        return {};
    // Made here, run on a worker: it holds copies only, never this object.
    return keyedValuesReader(m_configuration.path, *m_file,
                             m_statements.of(entity).selectAllDeferred.at(static_cast<std::size_t>(index)));
}

// Uses the same statement as loadLargeValue, bound to one key, but by path and file identity
// instead of this connection.
LargeValueReader SqliteStore::largeValueReader(const EntityDescription& entity, int index, qint64 key)
{
    if (m_configuration.isStoredInMemoryOnly || !m_file)
        return {};
    return blobReader(m_configuration.path, *m_file, m_statements.of(entity).selectLarge.at(static_cast<std::size_t>(index)), key);
}

qint64 SqliteStore::largestStoredKey(const EntityDescription& entity)
{
    qint64 largest = 0;
    // In SQL, max over an empty table still gives one row, holding null, which becomes 0.
    m_connection->query(QStringLiteral("SELECT max(pk) FROM %1").arg(quotedIdentifier(entity.name)), {}, [&largest](const SqliteRow& row) {
        largest = row.isNull(0) ? 0 : row.integer(0);
        return false;
    });
    return largest;
}

} // namespace pellora
