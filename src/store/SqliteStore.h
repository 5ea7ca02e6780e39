#pragma once

#include "store/EntityStatements.h"
#include "store/SqliteConnection.h"
#include "store/StoreEntityDescriptions.h"
#include "store/StoreError.h"
#include "store/StoreFileMaker.h"
#include "store/StoreFileState.h"
#include "store/WalCheckpointer.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>
#include <memory>
#include <span>

namespace pellora {

class Record;
class StoreFileWatch;

// Where a store lives: a file, or memory only (no file is ever created).
struct StoreConfiguration {
    bool isStoredInMemoryOnly = false;
    QString path;
};

// The SQL side of the model context: opens the store (its file made by StoreFileMaker, its
// tables by StoreTableMaker, an existing file checked by StoreFileCheck), runs every statement
// the context needs (EntityStatements) in transactions on its own connection, and has the log
// copied into the file after commits.
// Values always travel as bound parameters. Its jobs have a file each: opening (SqliteStore.cpp),
// reads (SqliteStoreReads.cpp), writes (SqliteStoreWrites.cpp), a writer on another thread
// (SqliteStoreWriterRecipe.cpp) and taking the file now at the path (SqliteStoreFileNowAtPath.cpp).
class SqliteStore {
public:
    // Which file a path names (its device and inode), to tell the file opened from one put in
    // its place later.
    using FileIdentity = StoreFileIdentity;

    // Opens or creates the store. A new store is made whole (schema, WAL mode, version) under a
    // draft name beside the file and renamed into place, so a process killed at any moment
    // leaves either no store or a complete one. An existing file is examined read-only first, so
    // a file that is damaged, foreign or written by a newer schema is refused without a single
    // write; one that needs recovery (its writer died mid-transaction) is examined through a
    // recovered copy and then recovered in place by SQLite on the read-write open.
    static std::unique_ptr<SqliteStore> open(const StoreEntityDescriptions& schema, const StoreConfiguration& configuration,
                                             StoreError* error);

    ~SqliteStore();

    const StoreEntityDescriptions& schema() const { return m_schema; }
    const StoreConfiguration& configuration() const { return m_configuration; }

    // Every row of one entity in store-key order: a record with the stored attribute values and
    // the store keys of its to-one targets (0 for none).
    using RowHandler = std::function<void(qint64 key, std::unique_ptr<Record> record, std::span<const qint64> toOneKeys)>;
    bool loadAll(const EntityDescription& entity, const RowHandler& handler, StoreError* error);

    // A value kept outside the main record; none when the record has none. False on a read error.
    bool loadLargeValue(const EntityDescription& entity, int index, qint64 key, std::optional<QByteArray>* value,
                        StoreError* error);

    // How many bytes a value kept outside the main record holds, without reading it; none when
    // the record has none. False on a read error.
    bool largeValueSize(const EntityDescription& entity, int index, qint64 key, std::optional<qint64>* size,
                        StoreError* error);

    // Reads one value kept outside the main record through a read-only connection of its own, as
    // deferredValuesReader does (same file only; none for a store in memory).
    LargeValueReader largeValueReader(const EntityDescription& entity, int index, qint64 key);

    // The stored value of a deferred attribute (an index into EntityDescription::deferred). False
    // on a read error, or when the row is not in the store.
    bool loadDeferredValue(const EntityDescription& entity, int index, qint64 key, SqlValue* value, StoreError* error);

    // Reads every stored value of a deferred attribute, by store key in key order, through a
    // read-only connection of its own, so it may run on any thread while this store goes on being
    // used. It reads only the file this store opened (false when that file is no longer at the
    // path, or cannot be read). None for a store in memory, which no other connection can reach.
    using DeferredValues = std::vector<std::pair<qint64, SqlValue>>;
    using DeferredValuesReader = std::function<bool(DeferredValues*)>;
    DeferredValuesReader deferredValuesReader(const EntityDescription& entity, int index);

    bool beginTransaction(StoreError* error);
    bool commitTransaction(StoreError* error);
    void rollbackTransaction();

    bool insertRow(const Record& record, std::span<const qint64> toOneKeys, StoreError* error);
    bool updateRow(const Record& record, std::span<const qint64> toOneKeys, StoreError* error);
    bool deleteRow(const Record& record, StoreError* error);
    bool writeLargeValue(const Record& record, int index, const std::optional<QByteArray>& value, StoreError* error);

    // One write of a save with its values taken (shared, not copied: text becomes UTF-8 only when
    // it is bound), so that it can run later, on another thread, through another store's
    // connection to the same file.
    struct WriteStep {
        QString sql;
        std::vector<SqlValue> values;
        QString rowOf; // an update, of a row of this entity, which must still be there
    };
    WriteStep updateStep(const Record& record, std::span<const qint64> toOneKeys);
    WriteStep insertStep(const Record& record, std::span<const qint64> toOneKeys);
    WriteStep deleteStep(const Record& record);
    WriteStep largeValueStep(const Record& record, int index, const std::optional<QByteArray>& value);
    // Runs the steps in one transaction, in order; false with why (nothing written) when any is
    // refused or the commit is.
    bool writeSteps(const std::vector<WriteStep>& steps, StoreError* error);

    // What another thread needs to write this store's file through a connection of its own.
    struct WriterRecipe {
        StoreEntityDescriptions schema;
        StoreConfiguration configuration;
        FileIdentity file;
        int busyTimeoutMs = 0;
    };
    // None for a store in memory, one read-only now, or one whose file was replaced or removed.
    std::optional<WriterRecipe> writerRecipe() const;
    // On the thread that will use it: a store on the recipe's file, its connection set up as this
    // one's (the same checks and pragmas, copies of the log on the log's worker). Null with why
    // when that file is no longer at the path or cannot be written.
    static std::unique_ptr<SqliteStore> openWriter(const WriterRecipe& recipe, StoreError* error);
    // Whether this store writes the file `file` names.
    bool writesFile(const FileIdentity& file) const { return m_file == file; }
    // Makes this store close without copying its log into its file or emptying it, and stops its
    // copies on a worker: for a store beside another on the same file (the writer on its
    // thread), whose log the other empties before it moves to a file put at the path, which
    // takes the log's name. Only destruction follows.
    void leaveTheLogAtClose();

    // The rows of this transaction that point at a row that is not there (what a deferred
    // foreign key refuses at commit), by entity and store key; a side table's row is its owner's.
    struct StoredRow {
        RecordType type;
        qint64 key;
    };
    bool foreignKeyViolations(std::vector<StoredRow>* rows, StoreError* error);

    void setBusyTimeout(int milliseconds);

    // True while this store can be read but not written (a file or folder of another user, a
    // read-only mount); saves are refused meanwhile and tried again as they come.
    bool isReadOnly() const;
    // Why the store cannot be written now, as the end of a sentence ("because …"); none when
    // nothing is known to refuse a write.
    std::optional<QString> whyNotWritten() const;

    // After the file at the store's path was replaced or removed (StoreFailure::replaced): makes
    // the file now at the path the one this store reads and writes. A removed file is made again,
    // whole, from the file this store opened and still holds. A file put in its place is taken
    // only when it is a store of this version whose rows under this store's keys are the same
    // records: `sameRecords` is asked, entity by entity, with the keys and ids of its rows, before
    // anything changes. It then gets everything the file opened holds (an older backup is brought
    // up to what was saved since, bodies whole), keeping the rows it has under other keys: a
    // whole copy is made beside it and renamed over it. The same file written over in place by
    // another hand (StoreFileWatch) holds none of the pages this store knew: it is opened again,
    // its log and the log's index, which are of those pages, removed unread, and `writtenOver`
    // is set, for the caller to write what the copy lacks from what it holds. False, with the
    // sentence, otherwise; the store then stays as it was.
    using StoredIds = std::vector<std::pair<qint64, QString>>;
    using SameRecords = std::function<bool(const EntityDescription& entity, const StoredIds& rows)>;
    bool openFileNowAtPath(const SameRecords& sameRecords, StoreError* error, bool* writtenOver = nullptr);
    // Nothing is at the store's path any more (the file was removed while open): this store then
    // holds the only copy of the notes.
    bool isFileGone() const { return m_file.has_value() && isNothingAt(m_configuration.path); }
    // The largest store key among an entity's rows in the file; 0 for none or on a read error.
    qint64 largestStoredKey(const EntityDescription& entity);

private:
    friend struct StoreTestAccess;

    SqliteStore(const StoreEntityDescriptions& schema, const StoreConfiguration& configuration,
                std::unique_ptr<SqliteConnection> connection);

    using Creation = StoreFileCreation;
    static Creation createStoreFile(const StoreEntityDescriptions& schema, const StoreConfiguration& configuration, QString* problem);
    static std::unique_ptr<SqliteStore> openMadeStore(const StoreEntityDescriptions& schema, const StoreConfiguration& configuration,
                                                      StoreError* error);
    enum class Durability { Normal, Full };
    bool configureConnection(Durability durability, StoreError* error);
    // Copies of the log into the file go to a worker (see WalCheckpointer); none in memory.
    void startCheckpointsOnAWorker(WalCheckpointer::Start start = {});
    bool createSchema(StoreError* error);
    // Copies the whole log into the file this store opened and empties it; false when it could not.
    bool emptyLogIntoTheFileOpened();
    // Puts a whole copy of the file this store opened at `path`, where nothing is; false with why.
    bool placeCopyAt(const QString& path, QString* problem);
    // Writes a whole copy of the file this store opened at `draft`, with the rows the store on
    // `other` has under keys this one does not; false with why.
    bool copyWithRowsOf(SqliteConnection& other, const QString& draft, QString* problem);
    // After a connection that could not be set up for writing (`error`, kept when this fails):
    // the store is opened for reading only, as it stands when no journal can be made beside it.
    bool readInstead(StoreError* error);
    // Runs `read` on the store's connection. A store read as it stands (see openReader) is opened
    // again first when its file changed since, and read again when it changed during the read, so
    // `read` keeps nothing from a run before; another program writing the file is never taken for
    // damage. False with `error` when `read` fails or the file kept changing.
    bool readSteadily(const std::function<bool(SqliteConnection::Error*)>& read, SqliteConnection::Error* error);
    // After the file read as it stands changed: a new reader of the file this store opened.
    bool readAgainFromTheFile(SqliteConnection::Error* error);
    // A store that could not be written when it was opened (a file of another user, a read-only
    // mount), or whose writes were refused since for a journal it may not write, is opened again
    // before each save; the writable connection replaces the old one once the cause is gone, so
    // kept changes reach the file.
    void reopenIfReadOnly();
    bool runStep(const WriteStep& step, StoreError* error);
    void watchTheFile();
    // The failure of a write, in the user's words; notes a journal that refused it.
    bool writeFailed(const SqliteConnection::Error& sqlError, StoreError* error);
    StoreError sqlError(const QString& what, const SqliteConnection::Error& error) const;
    QString displayName() const;

    StoreEntityDescriptions m_schema;
    StoreConfiguration m_configuration;
    std::unique_ptr<SqliteConnection> m_connection;
    int m_busyTimeoutMs = 0;
    std::optional<FileIdentity> m_file; // the file opened; none in memory
    bool m_journalRefused = false;      // a write failed for a journal this process may not write
    bool m_readAsItStands = false;      // read without the journal SQLite could not make beside it
    std::optional<StoreFileStanding> m_stoodAt; // how the file stood when it was read as it stands
    bool m_leavesTheLog = false;        // closes without touching the log (leaveTheLogAtClose)
    // What this process last left in the file opened, to notice it written over in place.
    std::shared_ptr<StoreFileWatch> m_watch;
    std::unique_ptr<WalCheckpointer> m_checkpointer;
    StatementCache m_statements; // the SQL of each entity's statements, made on first use
};

} // namespace pellora
