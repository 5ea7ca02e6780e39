// SqliteStore: making the file now at the store's path the one it reads and writes.
#include "store/SqliteStore.h"

#include "store/StoreFileCheck.h"
#include "store/StoreFileMaker.h"
#include "store/StoreFileWatch.h"
#include "store/StoreLog.h"
#include "store/StoreRowCopy.h"
#include "store/StoreTableMaker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pellora {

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

} // namespace pellora
