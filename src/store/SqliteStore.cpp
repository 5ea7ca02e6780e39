// SqliteStore's core: opening the store (made whole, or examined first), setting up its
// connection, reading it only when it cannot be written, and opening it again for writing.
#include "store/SqliteStore.h"

#include "store/StoreFileCheck.h"
#include "store/StoreFileMaker.h"
#include "store/StoreFileWatch.h"
#include "store/StoreLog.h"
#include "store/StoreReaders.h"
#include "store/StoreTableMaker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>

namespace pellora {

namespace {

constexpr int defaultBusyTimeoutMs = 2000;

} // namespace

SqliteStore::SqliteStore(const StoreEntityDescriptions& schema, const StoreConfiguration& configuration,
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

std::unique_ptr<SqliteStore> SqliteStore::open(const StoreEntityDescriptions& schema, const StoreConfiguration& configuration,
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

std::unique_ptr<SqliteStore> SqliteStore::openMadeStore(const StoreEntityDescriptions& schema, const StoreConfiguration& configuration,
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

SqliteStore::Creation SqliteStore::createStoreFile(const StoreEntityDescriptions& schema, const StoreConfiguration& configuration,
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

void SqliteStore::setBusyTimeout(int milliseconds)
{
    m_busyTimeoutMs = milliseconds;
    m_connection->setBusyTimeout(milliseconds);
}

} // namespace pellora
