#include "store/SqliteStore.h"

#include "store/Record.h"
#include "store/SqliteResultCode.h"
#include "store/StoreExamination.h"
#include "store/StoreFileMaker.h"
#include "store/StoreFileWatch.h"
#include "store/StoreReaders.h"
#include "store/StoreRowCopy.h"
#include "store/StoreTables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <utility>

namespace pellora {

namespace {

Q_LOGGING_CATEGORY(lcStore, "pellora.store")

constexpr int defaultBusyTimeoutMs = 2000;

} // namespace

SqliteStore::SqliteStore(const StoreSchema& schema, const StoreConfiguration& configuration,
                         std::unique_ptr<SqliteConnection> connection)
    : m_schema(schema)
    , m_configuration(configuration)
    , m_connection(std::move(connection))
{
}

SqliteStore::~SqliteStore()
{
    // A file put in the store's place meanwhile would take the log beside the path, which SQLite
    // leaves there when the file it belongs to is gone, for its own at its next opening.
    if (m_file && !m_leavesTheLog && fileIdentity(m_configuration.path) != m_file) {
        m_checkpointer.reset();
        emptyLogIntoTheFileOpened();
    } else if (m_watch && !m_leavesTheLog && !m_watch->isAsLeft()) {
        // Written over in place and never saved into since: the log holds pages of the file that
        // was there before, which closing would copy into the copy, or its next opening take.
        m_checkpointer.reset();
        m_connection->leaveTheLogAtClose();
        m_connection.reset();
        QFile::remove(m_configuration.path + QStringLiteral("-wal"));
        QFile::remove(m_configuration.path + QStringLiteral("-shm"));
    }
}

void SqliteStore::watchTheFile()
{
    // Once the file is set up: opening may write it (a journal rolled back, the log's mode set).
    m_watch = m_file ? StoreFileWatch::of(m_configuration.path, *m_file) : nullptr;
    if (m_checkpointer) {
        m_checkpointer.reset();
        startCheckpointsOnAWorker();
    }
}

void SqliteStore::leaveTheLogAtClose()
{
    m_leavesTheLog = true;
    m_checkpointer.reset();
    m_connection->leaveTheLogAtClose();
}

bool SqliteStore::emptyLogIntoTheFileOpened()
{
    if (m_connection->isReadOnly())
        return true; // it never wrote a log
    if (m_watch && !m_watch->copyStarts())
        return false;
    bool complete = false;
    m_connection->query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {}, [&complete](const SqliteRow& row) {
        complete = row.integer(0) == 0;
        return false;
    });
    if (m_watch)
        m_watch->copyEnded();
    return complete;
}

QString SqliteStore::displayName() const
{
    return m_configuration.isStoredInMemoryOnly ? QStringLiteral("in-memory store") : m_configuration.path;
}

StoreError SqliteStore::sqlError(const QString& what, const SqliteConnection::Error& error) const
{
    // SQLite's primary result codes, as its documentation numbers them.
    enum : int { perm = 3, busy = 5, locked = 6, readOnly = 8, ioError = 10, corrupt = 11, full = 13, cantOpen = 14,
                 tooBig = 18, constraint = 19, mismatch = 20, notADatabase = 26 };
    StoreFailure failure = StoreFailure::other;
    switch (error.code) {
    case busy:
    case locked:
        failure = StoreFailure::busy;
        break;
    case full:
        failure = StoreFailure::diskFull;
        break;
    case perm:
    case readOnly:
    case cantOpen:
        failure = StoreFailure::readOnly;
        break;
    case corrupt:
    case notADatabase:
        failure = StoreFailure::damaged;
        break;
    case ioError:
        failure = StoreFailure::diskError;
        break;
    case tooBig:
    case constraint:
    case mismatch:
        failure = StoreFailure::conflict;
        break;
    default:
        break;
    }
    return StoreError { QStringLiteral("%1 (%2)").arg(what, error.message), failure, {} };
}

std::unique_ptr<SqliteStore> SqliteStore::open(const StoreSchema& schema, const StoreConfiguration& configuration,
                                               StoreError* error)
{
    auto fail = [error](const QString& message) {
        if (error != nullptr)
            *error = StoreError { message };
        return nullptr;
    };

    SqliteConnection::Error sqlError;
    if (configuration.isStoredInMemoryOnly) {
        auto connection = SqliteConnection::open({}, SqliteConnection::Mode::Memory, &sqlError);
        if (!connection)
            return fail(QStringLiteral("The in-memory notes store couldn’t be created (%1).").arg(sqlError.message));
        std::unique_ptr<SqliteStore> store(new SqliteStore(schema, configuration, std::move(connection)));
        if (!store->m_connection->execute(QStringLiteral("PRAGMA foreign_keys = ON"), {}, &sqlError))
            return fail(QStringLiteral("The in-memory notes store couldn’t be set up (%1).").arg(sqlError.message));
        if (!store->createSchema(error))
            return nullptr;
        return store;
    }

    const QString path = configuration.path;
    if (path.isEmpty())
        return fail(QStringLiteral("The folder for your notes couldn’t be created."));
    const QFileInfo info(path);
    const QString folder = info.absolutePath();

    // The store is private: its folder is the user's alone.
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("The folder “%1” for your notes couldn’t be created.").arg(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    if (info.exists() && !info.isFile())
        return fail(QStringLiteral("The file “%1” couldn’t be opened because it isn’t a file.").arg(path));
    removeAbandonedDrafts(path);

    if (holdsNothing(path)) {
        QString problem;
        switch (createStoreFile(schema, configuration, &problem)) {
        case Creation::Made:
            return openMadeStore(schema, configuration, error);
        case Creation::Failed:
            return fail(problem);
        case Creation::TakenMeanwhile:
            break; // another start made it first: examine theirs like any existing store
        }
    }

    bool needsSchema = false;
    if (const auto problem = examineExistingStore(schema, path, &needsSchema))
        return fail(*problem);
    makePrivate(path);

    // A read-write open also lets SQLite roll back a hot journal or rebuild a WAL index left by a
    // writer that died; the examination above has already shown that what it recovers is ours.
    auto connection = SqliteConnection::open(path, SqliteConnection::Mode::ReadWriteCreate, &sqlError);
    if (!connection)
        return fail(QStringLiteral("The file “%1” couldn’t be opened (%2).").arg(path, sqlError.message));
    std::unique_ptr<SqliteStore> store(new SqliteStore(schema, configuration, std::move(connection)));
    store->m_file = fileIdentity(configuration.path);
    store->setBusyTimeout(defaultBusyTimeoutMs);
    if (!store->configureConnection(SqliteStore::Durability::Normal, error) && !store->readInstead(error))
        return nullptr;
    if (needsSchema && !store->createSchema(error))
        return nullptr;
    store->watchTheFile();
    return store;
}

bool SqliteStore::readInstead(StoreError* error)
{
    // Only a store that cannot be written is read instead: any other failure stands.
    if (error == nullptr || error->failure != StoreFailure::readOnly)
        return false;
    SqliteConnection::Error sqlError;
    bool unchanging = false;
    std::optional<StoreFileStanding> stoodAt;
    auto reader = openReader(m_configuration.path, &sqlError, &unchanging, &stoodAt);
    if (!reader || !reader->execute(QStringLiteral("PRAGMA foreign_keys = ON"), {}, &sqlError)
        || !reader->query(QStringLiteral("SELECT count(*) FROM sqlite_schema"), {}, {}, &sqlError))
        return false;
    m_connection = std::move(reader);
    m_readAsItStands = unchanging;
    m_stoodAt = stoodAt;
    m_connection->setBusyTimeout(m_busyTimeoutMs);
    qCInfo(lcStore) << "The notes store can be read but not written:"
                    << whyNotWritable(m_configuration.path).value_or(QStringLiteral("it refuses writes"));
    return true;
}

bool SqliteStore::readSteadily(const std::function<bool(SqliteConnection::Error*)>& read, SqliteConnection::Error* error)
{
    for (int attempt = 0; m_readAsItStands && attempt < readsWhileChanging; ++attempt) {
        // A connection that read the file as it stood before a change would mix its pages with
        // the new ones: it goes first.
        if (!isStillAsItStood(m_configuration.path, m_stoodAt) && !readAgainFromTheFile(error))
            return false;
        if (!m_readAsItStands)
            break; // the journal another program made can be read through: SQLite follows changes then
        const bool ok = read(error);
        if (isStillAsItStood(m_configuration.path, m_stoodAt))
            return ok;
    }
    if (!m_readAsItStands)
        return read(error);
    if (error != nullptr)
        *error = keptChangingError();
    return false;
}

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
    if (!reader || !reader->execute(QStringLiteral("PRAGMA foreign_keys = ON"), {}, error))
        return false;
    m_connection = std::move(reader);
    m_connection->setBusyTimeout(m_busyTimeoutMs);
    m_readAsItStands = unchanging;
    m_stoodAt = stoodAt;
    qCInfo(lcStore) << "The notes store changed under the app and is read again.";
    return true;
}

std::optional<QString> SqliteStore::whyNotWritten() const
{
    if (m_configuration.isStoredInMemoryOnly)
        return std::nullopt;
    if (const auto why = whyNotWritable(m_configuration.path))
        return why;
    if (m_connection->isReadOnly() || m_journalRefused)
        return QStringLiteral("the file “%1” refuses to be written").arg(m_configuration.path);
    return std::nullopt;
}

bool SqliteStore::isReadOnly() const
{
    return !m_configuration.isStoredInMemoryOnly && (m_connection->isReadOnly() || m_journalRefused);
}

std::unique_ptr<SqliteStore> SqliteStore::openMadeStore(const StoreSchema& schema, const StoreConfiguration& configuration,
                                                        StoreError* error)
{
    SqliteConnection::Error sqlError;
    auto connection = SqliteConnection::open(configuration.path, SqliteConnection::Mode::ReadWriteCreate, &sqlError);
    if (!connection) {
        if (error != nullptr)
            *error = StoreError { QStringLiteral("The file “%1” couldn’t be opened (%2).").arg(configuration.path, sqlError.message) };
        return nullptr;
    }
    std::unique_ptr<SqliteStore> store(new SqliteStore(schema, configuration, std::move(connection)));
    store->m_file = fileIdentity(configuration.path);
    store->setBusyTimeout(defaultBusyTimeoutMs);
    if (!store->configureConnection(SqliteStore::Durability::Normal, error))
        return nullptr;
    store->watchTheFile();
    return store;
}

void SqliteStore::startCheckpointsOnAWorker(WalCheckpointer::Start start)
{
    if (m_configuration.isStoredInMemoryOnly || !m_file)
        return;
    if (!m_checkpointer || start)
        m_checkpointer = std::make_unique<WalCheckpointer>(
            m_configuration.path, [path = m_configuration.path, file = *m_file] { return fileIdentity(path) == file; },
            std::move(start), m_watch);
    // Every commit on the connection asks, a save's transaction or a single statement's.
    m_connection->setWalCommitHook(
        [this](int walPages) {
            return m_checkpointer && m_checkpointer->committed(walPages) && (!m_watch || m_watch->copyStarts());
        },
        [this] {
            if (m_watch)
                m_watch->copyEnded();
        });
}

bool SqliteStore::configureConnection(Durability durability, StoreError* error)
{
    auto& db = *m_connection;
    SqliteConnection::Error sqlError;
    // WAL: readers never wait for a writer and a save is one append. NORMAL keeps the file
    // consistent on a crash; at worst the last save before a power cut is lost. A store being
    // made is synced fully, since it is renamed into place right after.
    const QString synchronous = durability == Durability::Full ? QStringLiteral("PRAGMA synchronous = FULL")
                                                                : QStringLiteral("PRAGMA synchronous = NORMAL");
    // A connection that cannot write is asked for a read, which is where SQLite meets a journal
    // it cannot make beside the store.
    if (db.execute(QStringLiteral("PRAGMA foreign_keys = ON"), {}, &sqlError)
        && (db.isReadOnly() ? db.query(QStringLiteral("SELECT count(*) FROM sqlite_schema"), {}, {}, &sqlError)
                            : (db.execute(QStringLiteral("PRAGMA journal_mode = WAL"), {}, &sqlError)
                               && db.execute(synchronous, {}, &sqlError)))) {
        if (durability == Durability::Normal && !db.isReadOnly())
            startCheckpointsOnAWorker();
        return true;
    }
    if (error != nullptr)
        *error = StoreError { QStringLiteral("The file “%1” couldn’t be opened (%2).").arg(m_configuration.path, sqlError.message),
                              this->sqlError({}, sqlError).failure, {} };
    return false;
}

SqliteStore::Creation SqliteStore::createStoreFile(const StoreSchema& schema, const StoreConfiguration& configuration,
                                                   QString* problem)
{
    const auto fill = [&](const QString& draft, QString* fillProblem) {
        SqliteConnection::Error sqlError;
        auto connection = SqliteConnection::open(draft, SqliteConnection::Mode::ReadWriteCreate, &sqlError);
        if (!connection) {
            *fillProblem = storeFileNotCreated(configuration.path, sqlError.message);
            return false;
        }
        // Reported under the real name: the draft is never seen by the user.
        SqliteStore made(schema, configuration, std::move(connection));
        StoreError madeError;
        if (!made.configureConnection(Durability::Full, &madeError) || !made.createSchema(&madeError)) {
            *fillProblem = madeError.message;
            return false;
        }
        return true;
    };
    return makeStoreFile(configuration.path, fill, problem);
}

bool SqliteStore::createSchema(StoreError* error)
{
    SqliteConnection::Error sqlError;
    if (createTables(*m_connection, m_schema, &sqlError))
        return true;
    if (error != nullptr)
        *error = this->sqlError(QStringLiteral("The notes store “%1” couldn’t be set up.").arg(displayName()), sqlError);
    return false;
}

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
        std::vector<qint64> toOneKeys;
    };
    std::vector<ReadRow> rows;
    const bool handOnLater = m_readAsItStands;
    SqliteConnection::Error sqlError;
    const bool ok = readSteadily([&](SqliteConnection::Error* readError) {
        rows.clear();
        return m_connection->query(sql, {}, [&](const SqliteRow& row) {
            auto record = entity.makeEmpty();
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

bool SqliteStore::loadDeferredValue(const EntityDescription& entity, int index, qint64 key, SqlValue* value,
                                    StoreError* error)
{
    const QString& sql = m_statements.of(entity).selectDeferred.at(static_cast<std::size_t>(index));
    const SqlValue parameter = key;
    bool found = false;
    SqliteConnection::Error sqlError;
    const bool ok = readSteadily([&](SqliteConnection::Error* readError) {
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
    if (m_configuration.isStoredInMemoryOnly || !m_file)
        return {};
    // Made here, run on a worker: it holds copies only, never this object.
    return keyedValuesReader(m_configuration.path, *m_file,
                             m_statements.of(entity).selectAllDeferred.at(static_cast<std::size_t>(index)));
}

LargeValueReader SqliteStore::largeValueReader(const EntityDescription& entity, int index, qint64 key)
{
    if (m_configuration.isStoredInMemoryOnly || !m_file)
        return {};
    return blobReader(m_configuration.path, *m_file, m_statements.of(entity).selectLarge.at(static_cast<std::size_t>(index)), key);
}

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

void SqliteStore::reopenIfReadOnly()
{
    if (m_configuration.isStoredInMemoryOnly || (!m_journalRefused && !m_connection->isReadOnly()))
        return;
    // Only the file that was opened takes our changes: one put in its place meanwhile (a
    // restore) may be another store, and what is in memory came from this one.
    if (!m_file || fileIdentity(m_configuration.path) != m_file)
        return;
    // A connection told to refuse writes (query_only) refuses them on purpose: a new one would not.
    bool queryOnly = false;
    m_connection->query(QStringLiteral("PRAGMA query_only"), {}, [&queryOnly](const SqliteRow& row) {
        queryOnly = row.integer(0) != 0;
        return false;
    });
    if (queryOnly)
        return;
    SqliteConnection::Error sqlError;
    auto writer = SqliteConnection::open(m_configuration.path, SqliteConnection::Mode::ReadWrite, &sqlError);
    if (!writer || writer->isReadOnly())
        return;
    // A store read as it stands shares nothing with a writer, which must first show that it can
    // make its journal beside the store (the folder may still refuse it); until then the reader
    // stays, so that values read on use are still there.
    if (m_readAsItStands && !writer->execute(QStringLiteral("PRAGMA journal_mode = WAL"), {}, &sqlError))
        return;
    // The old connection goes before the new one reads: SQLite shares one view of the journal's
    // index among the connections of a process, and the old one may have opened it read-only.
    m_connection = std::move(writer);
    m_journalRefused = false;
    m_readAsItStands = false;
    m_connection->setBusyTimeout(m_busyTimeoutMs);
    StoreError configureError;
    if (!configureConnection(Durability::Normal, &configureError))
        qCWarning(lcStore) << configureError.message;
    qCInfo(lcStore) << "The notes store was opened again for writing.";
}

bool SqliteStore::placeCopyAt(const QString& path, QString* problem)
{
    // A folder removed with the file is made again, private as at opening.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) {
        if (!QDir().mkpath(folder)) {
            *problem = QStringLiteral("the folder “%1” couldn’t be created").arg(folder);
            return false;
        }
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // A copy of what this connection reads, its journal included, as one consistent snapshot.
    return placeStoreCopy(path, [this](const QString& draft, QString* copyProblem) {
        SqliteConnection::Error sqlError;
        const SqlValue target = draft;
        if (m_connection->execute(QStringLiteral("VACUUM INTO ?"), std::span(&target, 1), &sqlError))
            return true;
        *copyProblem = sqlError.message;
        return false;
    }, problem);
}

bool SqliteStore::openFileNowAtPath(const SameRecords& sameRecords, StoreError* error, bool* writtenOver)
{
    const QString path = m_configuration.path;
    const auto fail = [error](const QString& why) {
        if (error != nullptr)
            *error = StoreError { why, StoreFailure::replaced, {} };
        return false;
    };
    if (writtenOver != nullptr)
        *writtenOver = false;
    if (m_configuration.isStoredInMemoryOnly || !m_file)
        return fail(QStringLiteral("The notes store in memory has no file to save into."));
    const auto atPath = fileIdentity(path);
    const bool inPlace = atPath == m_file;
    if (inPlace && (!m_watch || m_watch->isAsLeft()))
        return true;
    // Read as it stands: the journal beside the path belongs to the file this store opened (and,
    // for a file written over in place, to the pages that were there before).
    std::unique_ptr<SqliteConnection> reader;
    if (atPath) {
        SqliteConnection::Error sqlError;
        reader = SqliteConnection::open(path, SqliteConnection::Mode::ReadOnlyUnchanging, &sqlError);
        if (!reader)
            return fail(QStringLiteral("The file “%1” couldn’t be opened (%2).").arg(path, sqlError.message));
        bool needsSchema = false;
        bool needsRecovery = false;
        if (const auto problem = headerProblem(path))
            return fail(*problem);
        if (const auto problem = examineTables(*reader, m_schema, path, &needsSchema, &needsRecovery))
            return fail(*problem);
        if (needsSchema)
            return fail(QStringLiteral("The file “%1” holds no notes store to save into.").arg(path));
        for (const auto* entity : m_schema.entities) {
            StoredIds rows;
            const bool read = reader->query(QStringLiteral("SELECT pk, id FROM %1 ORDER BY pk").arg(quotedIdentifier(entity->name)), {},
                                            [&rows](const SqliteRow& row) {
                                                rows.emplace_back(row.integer(0), row.text(1));
                                                return true;
                                            },
                                            &sqlError);
            if (!read)
                return fail(QStringLiteral("The file “%1” couldn’t be read (%2).").arg(path, sqlError.message));
            if (!sameRecords(*entity, rows))
                return fail(QStringLiteral("Your changes couldn’t be saved into “%1” because it holds other notes than "
                                           "the ones they were made to.").arg(path));
        }
    }

    if (inPlace) {
        // Written over in place: the pages this connection knows, its log's among them, are of the
        // file that was there before, and mixed with the copy's they would make neither. The
        // connection goes without touching the log, and the log and its index go, unread.
        reader.reset();
        m_checkpointer.reset();
        m_connection->leaveTheLogAtClose();
        m_connection.reset();
        QFile::remove(path + QStringLiteral("-wal"));
        QFile::remove(path + QStringLiteral("-shm"));
        if (writtenOver != nullptr)
            *writtenOver = true;
    } else {
        // The log goes into the file that was opened first: SQLite leaves the log of a file that
        // is gone beside the path, where the file put there would take what it holds for its own.
        // No other connection of this store's is on that file by now (its copies on a worker
        // stopped, the context's writer let go), so none uses the log once the file at the path
        // does.
        m_checkpointer.reset();
        if (!emptyLogIntoTheFileOpened()) {
            startCheckpointsOnAWorker();
            return fail(QStringLiteral("Your changes couldn’t be saved into “%1” because the notes file that was opened "
                                       "is still in use.").arg(path));
        }
        // What was saved is the file that was opened, whole: a copy of it goes to the path, with
        // the rows a file there has of its own (an older backup's notes saved since are that
        // file's). Nothing at the path changes before the copy is whole.
        QString problem;
        const bool placed = atPath ? replaceWithStoreCopy(path, *atPath, [this, &reader](const QString& draft, QString* copyProblem) {
                                         return copyWithRowsOf(*reader, draft, copyProblem);
                                     }, &problem)
                                   : placeCopyAt(path, &problem);
        reader.reset();
        if (!placed) {
            startCheckpointsOnAWorker();
            return fail(atPath ? QStringLiteral("Your notes couldn’t be saved into “%1” (%2).").arg(path, problem)
                               : QStringLiteral("Your notes couldn’t be saved into a new file at “%1” (%2).").arg(path, problem));
        }
        m_connection.reset();
    }

    SqliteConnection::Error sqlError;
    m_connection = SqliteConnection::open(path, SqliteConnection::Mode::ReadWriteCreate, &sqlError);
    if (!m_connection)
        m_connection = SqliteConnection::open({}, SqliteConnection::Mode::Memory, &sqlError); // refuses every read
    m_file = fileIdentity(path);
    m_watch.reset();
    m_journalRefused = false;
    m_readAsItStands = false;
    m_connection->setBusyTimeout(m_busyTimeoutMs);
    StoreError opened;
    if (!configureConnection(Durability::Normal, &opened) && !readInstead(&opened))
        return fail(opened.message);
    watchTheFile();
    if (m_watch)
        m_watch->startAgain();
    qCInfo(lcStore) << "Saves now go to the file at" << path;
    return true;
}

bool SqliteStore::copyWithRowsOf(SqliteConnection& other, const QString& draft, QString* problem)
{
    SqliteConnection::Error sqlError;
    const SqlValue target = draft;
    if (!m_connection->execute(QStringLiteral("VACUUM INTO ?"), std::span(&target, 1), &sqlError)) {
        *problem = sqlError.message;
        return false;
    }
    auto copy = SqliteConnection::open(draft, SqliteConnection::Mode::ReadWrite, &sqlError);
    if (!copy || !copy->execute(QStringLiteral("PRAGMA foreign_keys = ON"), {}, &sqlError)
        || !copy->executeScript(QStringLiteral("BEGIN IMMEDIATE"), &sqlError)) {
        *problem = sqlError.message;
        return false;
    }
    if (!copyRowsOfItsOwn(other, *copy, m_schema, &sqlError) || !copy->executeScript(QStringLiteral("COMMIT"), &sqlError)) {
        copy->executeScript(QStringLiteral("ROLLBACK"));
        *problem = sqlError.message;
        return false;
    }
    // Closed here: the last connection copies its log into the copy, which is then whole.
    copy.reset();
    if (QFileInfo::exists(draft + QStringLiteral("-wal"))) {
        *problem = QStringLiteral("its journal couldn’t be written into it");
        return false;
    }
    return true;
}

qint64 SqliteStore::largestStoredKey(const EntityDescription& entity)
{
    qint64 largest = 0;
    m_connection->query(QStringLiteral("SELECT max(pk) FROM %1").arg(quotedIdentifier(entity.name)), {}, [&largest](const SqliteRow& row) {
        largest = row.isNull(0) ? 0 : row.integer(0);
        return false;
    });
    return largest;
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

std::optional<SqliteStore::WriterRecipe> SqliteStore::writerRecipe() const
{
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
    if (store->m_connection->isReadOnly())
        return refuse(QStringLiteral("the file refuses to be written"), StoreFailure::readOnly);
    store->setBusyTimeout(recipe.busyTimeoutMs);
    if (!store->configureConnection(Durability::Normal, error))
        return nullptr;
    store->watchTheFile();
    return store;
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

void SqliteStore::setBusyTimeout(int milliseconds)
{
    m_busyTimeoutMs = milliseconds;
    m_connection->setBusyTimeout(milliseconds);
}

} // namespace pellora
