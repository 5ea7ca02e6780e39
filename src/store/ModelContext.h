#pragma once

#include "store/BackgroundStoreWriter.h"
#include "store/Record.h"
#include "store/StoreEntityDescriptions.h"
#include "store/StoreError.h"

#include <QFuture>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pellora {

class SqliteStore;

// The store's main context: every record of the store, one object per stored row, with pending
// changes kept in memory until save(). Records and their relationships are always consistent in
// memory: insert links both ends of each relationship, delete applies the delete rules at once, so
// fetches before save() already agree with what save() will write.
//
// Saving. save() writes every pending change in one transaction, grouped in units: a record
// together with what it owns of other types (a note with its chunks, photos and their
// annotations; a deleted record counts under the owner it was stored with). A unit is written
// whole or not at all, so a note's old chunks never leave the file before its new ones arrive.
// - When the store as a whole refuses (locked past the busy timeout, disk full, read-only,
//   damaged, an I/O error), the transaction is rolled back and nothing in memory changes: every
//   pending change stays, saveFailed() says why in the user's words, and the autosave tries again
//   after 1 s, doubling up to 60 s, until a save gets through.
// - When one record's change is refused (its row vanished, a key or owner conflict, including a
//   missing owner found at commit), the transaction is rolled back and written again without
//   that record's unit, until it commits. The refused units stay pending and flagged
//   (Record::hasUnwritableChange()), are listed by record id in StoreError::unwritten and
//   unwrittenChanges(), and are tried again with every later save; save() returns false and
//   saveFailed() is emitted after didSave() for what was written.
// When didSave() is emitted, saveFailure() already holds that save's outcome: empty when every
// pending change is in the file.
// Nothing is reported as saved before it is in the file. rollback() is the only way pending
// changes are dropped.
//
// Writing on the store's worker. saveInBackground() hands a save (no refusal outstanding) whose
// values are large to a worker with a connection of its own (BackgroundStoreWriter): this thread
// takes the values, shared rather than copied, and goes on. Until the commit the records stay
// pending, and a record changed again meanwhile stays pending with its newer values once the
// commit is in (a new record then as changed, a deleted one leaves the context). The autosave
// saves this way too. A refusal of any kind, on the worker, is
// followed by an ordinary save here, which handles it as described above. One writer at a time:
// the autosave waits for the worker's outcome, and save(), rollback() and the other ways in take
// it first. Changes nobody saves are saved by the context itself after a quiet period
// on the event loop, and when the application quits; the shell calls save() before quitting to
// learn of a change that cannot be written.
//
// Used on the GUI thread only.
//
// Its jobs have a file each: loading and reading values on use (ModelContext.cpp), pending
// changes (ModelContextChanges.cpp), saving with its retries (ModelContextSave.cpp), the hand-over
// to the worker (ModelContextBackgroundWrite.cpp) and Save Into the File Now
// (ModelContextFileNowAtPath.cpp).
class ModelContext : public QObject {
    Q_OBJECT
public:
    ~ModelContext() override;

    // Takes ownership of a new record. Its to-one targets must already be in this context (a
    // target that is not is dropped with a warning). Returns the record for convenience.
    template <class T>
    T* insert(std::unique_ptr<T> record)
    {
        T* raw = record.get();
        if (raw != nullptr)
            insertRecord(std::unique_ptr<Record>(std::move(record)));
        return raw;
    }

    // Deletes the record and, by the cascade rules, what it owns (a note's sub-notes, chunks and
    // photos; a photo's chunks; a chunk's annotations). The objects stay readable (isDeleted())
    // until the next event-loop turn after the save that removes them.
    void deleteRecord(Record* record);
    // Deletes the records as deleteRecord does each, in one pass: a list that loses many of its
    // members (a note's passages when its body is cut anew) is gone through once, not once per
    // member. Signals as deleteRecord: recordDeleted for each, then each survivor's change of
    // list once.
    void deleteRecords(const std::vector<Record*>& records);

    // Live records of one type, in store order unless `areInIncreasingOrder` is given (a stable
    // sort). Pending insertions are included, pending deletions are not.
    template <class T>
    std::vector<T*> fetch(const std::function<bool(const T&)>& predicate = {},
                          const std::function<bool(const T&, const T&)>& areInIncreasingOrder = {}) const
    {
        std::vector<T*> result;
        const auto& all = m_records[static_cast<std::size_t>(T::staticRecordType)];
        result.reserve(all.size());
        for (const auto& record : all) {
            if (record->isDeleted())
                continue;
            auto* typed = static_cast<T*>(record.get());
            if (!predicate || predicate(*typed))
                result.push_back(typed);
        }
        if (areInIncreasingOrder)
            std::stable_sort(result.begin(), result.end(),
                             [&areInIncreasingOrder](const T* a, const T* b) { return areInIncreasingOrder(*a, *b); });
        return result;
    }

    template <class T>
    qsizetype fetchCount(const std::function<bool(const T&)>& predicate = {}) const
    {
        qsizetype count = 0;
        for (const auto& record : m_records[static_cast<std::size_t>(T::staticRecordType)])
            if (!record->isDeleted() && (!predicate || predicate(*static_cast<const T*>(record.get()))))
                ++count;
        return count;
    }

    bool hasChanges() const;

    // Writes the pending changes (see class comment). True when every one of them is in the file;
    // false with `error` set (its message in the user's words) when any stays pending.
    bool save(StoreError* error = nullptr);

    // Saves as save() does; a save whose values come to backgroundWriteBytes() or more is
    // written on the store's worker (see class comment) and
    // `done` runs on this thread once its outcome is known (a refusal after the ordinary save that
    // follows it), with save()'s result. Any other save is made here, `done` before this returns.
    // Asked while a write is on the worker, the save follows that write.
    using SaveDone = std::function<void(bool saved, const StoreError& error)>;
    void saveInBackground(SaveDone done = {});
    // A save is being written on the store's worker.
    bool isWritingInBackground() const { return m_backgroundWrite.has_value(); }
    // A 256 K-character body's row costs the GUI thread a few milliseconds to bind and write;
    // SQLite writes the whole row again even when another of its columns changed.
    static constexpr qint64 defaultBackgroundWriteBytes = 256 * 1024;
    void setBackgroundWriteBytes(qint64 bytes) { m_backgroundWriteBytes = bytes; }
    qint64 backgroundWriteBytes() const { return m_backgroundWriteBytes; }

    // After a save refused because the store's file was replaced or removed while open
    // (StoreFailure::replaced): saves the pending changes into the file now at the path. A removed
    // file is made again, whole, first; a file put in its place takes them only when it holds the
    // same records under the same keys (a backup of this store), never another store's notes, and
    // it first gets everything saved since (SqliteStore::openFileNowAtPath). New records whose
    // keys the file has taken meanwhile get new ones. As save() otherwise.
    bool saveIntoFileNowAtPath(StoreError* error = nullptr);
    // Nothing is at the store's path any more: this context's store holds the only copy of the
    // notes, which saveIntoFileNowAtPath puts back.
    bool isStoreFileGone() const;

    // Discards every pending change: the context returns to what the store holds.
    void rollback();

    // Quiet period before unsaved changes are saved by the context itself; 0 turns it off (and with
    // it the retries after a failed save).
    void setAutosaveDelay(int milliseconds);
    int autosaveDelay() const { return m_autosaveDelayMs; }

    // The delays of the autosave's retries after a failed save: the first, doubled per failure up
    // to the longest. 1 s and 60 s unless set.
    void setRetryDelays(int firstMilliseconds, int longestMilliseconds);
    // The delay before the next retry; 0 when the last save wrote everything it could.
    int retryDelay() const { return m_retryDelayMs; }

    // Why the last save left changes pending; none when it wrote them all (or they were discarded).
    // A store that opened for reading only says so here from the start.
    const std::optional<StoreError>& saveFailure() const { return m_saveFailure; }
    // The changes refused record by record, still pending.
    std::vector<UnwrittenChange> unwrittenChanges() const;

    const StoreEntityDescriptions& schema() const;

    // Reads the values opening left unread (EntityDescription::deferred) of every record, on a
    // worker with a connection of its own, and gives them to the records still without theirs;
    // `done` runs on this thread once they are in (at once when none is unread). Until then a
    // record reads its own on first use. In memory they are read here and now.
    void readDeferredValues(std::function<void()> done = {});

signals:
    void recordInserted(pellora::Record* record);
    void recordDeleted(pellora::Record* record);
    // A record's persisted properties or relationships changed (names as in the schema).
    void recordChanged(pellora::Record* record, const QStringList& properties);
    // A transaction committed: what it held is in the file.
    void didSave();
    // A save left changes pending; the message is in the user's words (also saveFailure()).
    void saveFailed(const QString& message);
    // A rollback (asked for, or after a failed save) put the records back to the stored state.
    void changesDiscarded();

private:
    friend class Record;
    friend class ModelContainer;
    friend struct StoreTestAccess;

    enum class WriteOutcome { committed, storeRefused, recordsRefused };

    struct Snapshot {
        std::vector<SqlValue> attributes; // none for a deferred value not read yet
        std::vector<int> unreadDeferred;  // those values (indexes into the entity's `deferred`)
        std::vector<Record*> toOne;
        QStringList changedProperties;
    };

    // A save on the store's worker: what it writes, as taken, and who waits for it.
    struct BackgroundWrite {
        struct Written {
            Record* record;
            Snapshot values;                    // what the file holds once the write commits
            std::vector<quint64> largeVersions; // of the record's large values, as written
        };
        quint64 number = 0;
        QFuture<BackgroundWriteOutcome> outcome;
        std::vector<Written> records;
        std::vector<Written> inserted;
        std::vector<Record*> deleted; // their rows removed (or never written: new and deleted)
        std::vector<SaveDone> waiters;
    };
    struct SaveResult {
        bool saved = false;
        StoreError error;
    };

    explicit ModelContext(std::unique_ptr<SqliteStore> store);
    bool loadAll(StoreError* error);

    void insertRecord(std::unique_ptr<Record> record);
    void recordWillChange(Record& record);
    void recordDidChange(Record& record, const QString& property);
    void relationshipDidChange(Record& owner, const QString& property);
    // False when the value could not be read; `failure` then gets the store's sentence.
    bool loadLargeValue(const Record& record, int index, std::optional<QByteArray>* value, QString* failure = nullptr);
    bool largeValueSize(const Record& record, int index, std::optional<qint64>* size);
    LargeValueReader largeValueReader(const Record& record, int index);
    bool loadDeferredValue(Record& record, int index);
    void fillDeferredValues(RecordType type, int index, const std::vector<std::pair<qint64, SqlValue>>& values);
    bool hasUnreadDeferredValues() const;
    void deferredValuesRead();

    Record* findByKey(RecordType type, qint64 key) const;
    std::vector<qint64> toOneKeys(const Record& record) const;
    void collectCascade(Record* root, std::unordered_set<Record*>& visited, std::vector<Record*>& out) const;
    Record* ownerInUnit(const Record& record) const;
    Record* unitOf(Record* record) const;
    bool isPending(const Record* record) const;
    WriteOutcome writePending(const std::unordered_set<Record*>& skippedUnits,
                              const std::unordered_map<Record*, Record*>& units, StoreError* failure,
                              std::vector<Record*>* refused);
    // The pending deletions, a record of a tree after every record stored below it: each row
    // removed then has no subtree left for the store's cascades to go down (SQLite refuses a
    // cascade nested more than 1,000 levels, which would stop every later save).
    std::vector<Record*> deletionOrder() const;
    void finishSave(const std::unordered_set<Record*>& skippedUnits, const std::unordered_map<Record*, Record*>& units);
    void saveDidFail(const StoreError& failure, bool retry);
    // The sentence of a save the store refused as a whole, saying why when the store knows.
    QString sentenceOfRefusal(StoreFailure failure) const;
    void noteReadOnlyAtOpen();
    void discardPendingChanges();
    void rebuildToManyLists();
    void scheduleAutosave();
    Snapshot snapshotOf(const Record& record) const;
    // Starts a write on the worker; false when this save is not one for it.
    bool startBackgroundWrite(SaveDone& done);
    // The new and deleted records' rows of that write (BackgroundWriteRows.cpp): their steps,
    // after the updates', and the size of their values.
    qint64 addNewAndDeletedRows(BackgroundWrite& write, std::vector<SqliteStore::WriteStep>& steps);
    // Once it committed: new records are stored ones (those changed meanwhile pending as changed),
    // deleted ones leave the context.
    void settleNewAndDeletedRows(const BackgroundWrite& write);
    // Takes the outcome of the write on the worker (waiting for it if needed). A refused write is
    // saved here when `saveRefused`, else left pending; the result is what the waiters are given.
    SaveResult finishBackgroundWrite(bool saveRefused);
    void settleBackgroundWrite(const BackgroundWrite& write);
    // The records a save took out of the context (marked by their context) leave its lists and
    // are deleted once this turn of the event loop is over.
    void releaseRecordsThatLeft();
    // A large value whose version is still the one written is clean.
    void settleLargeValues(Record& record, const std::vector<quint64>& writtenVersions);
    void backgroundWriteArrived(quint64 number);
    std::vector<SaveDone> takeSavesAfterWrite();
    void answerSavesAfterWrite(bool saved, const StoreError& error);
    bool saveHere(StoreError* error);
    // After the store's file was written over in place by an older copy: has the next save write
    // every record the file lacks or holds otherwise than saved, whole, from what is held here.
    // A value never read here was only in what was written over: a passage lacking its text
    // goes, a body keeps its plain text; the notes whose formatting or photo is gone are returned.
    QStringList bringUpFromMemory();

    std::unique_ptr<SqliteStore> m_store;
    std::array<std::vector<std::unique_ptr<Record>>, recordTypeCount> m_records;
    std::array<qint64, recordTypeCount> m_nextKey {};

    std::vector<Record*> m_inserted;
    std::vector<Record*> m_updated;
    std::vector<Record*> m_deletedPending;
    std::unordered_map<Record*, Snapshot> m_snapshots;

    QTimer m_autosaveTimer;
    int m_autosaveDelayMs = 1000;
    int m_firstRetryDelayMs = 1000;
    int m_longestRetryDelayMs = 60'000;
    int m_retryDelayMs = 0;
    std::optional<StoreError> m_saveFailure;
    // Units whose change the last committed save refused, with why; their roots are flagged.
    std::unordered_map<Record*, StoreFailure> m_refusedUnits;
    bool m_saving = false;
    // What waits for readDeferredValues' worker; reading while it is not empty.
    std::vector<std::function<void()>> m_deferredWaiters;
    bool m_readingDeferred = false;

    qint64 m_backgroundWriteBytes = defaultBackgroundWriteBytes;
    std::unique_ptr<BackgroundStoreWriter> m_writer; // made on first use
    std::optional<BackgroundWrite> m_backgroundWrite;
    quint64 m_backgroundWrites = 0;
    // Records changed while the write on the worker was under way; cleared with its outcome.
    std::unordered_set<Record*> m_changedDuringWrite;
    // Saves asked for while a write was on the worker: made once its outcome is in.
    std::vector<SaveDone> m_savesAfterWrite;
    bool m_saveAfterWrite = false;
};

} // namespace pellora
