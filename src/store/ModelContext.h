#pragma once

#include "store/Record.h"
#include "store/StoreError.h"
#include "store/StoreSchema.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace pellora {

class SqliteStore;

// The store's main context: every record of the store, one object per stored row, with pending
// changes kept in memory until save(). Records and their relationships are always consistent in
// memory: insert links both ends of each relationship, delete applies the delete rules at once, so
// fetches before save() already agree with what save() will write.
//
// save() writes every pending change in one transaction. When it fails, the transaction is
// rolled back and the pending changes are discarded, so the context again equals the store and a
// failed change never rides along with the next save. Changes nobody saves are saved by the
// context itself after a quiet period on the event loop, and when the application quits.
//
// Used on the GUI thread only.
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

    // Writes every pending change in one transaction. On failure: nothing is written, the pending
    // changes are discarded (see class comment), `error` says why and saveFailed() is emitted.
    bool save(StoreError* error = nullptr);

    // Discards every pending change: the context returns to what the store holds.
    void rollback();

    // Quiet period before unsaved changes are saved by the context itself; 0 turns it off.
    void setAutosaveDelay(int milliseconds);
    int autosaveDelay() const { return m_autosaveDelayMs; }

    const StoreSchema& schema() const;

signals:
    void recordInserted(pellora::Record* record);
    void recordDeleted(pellora::Record* record);
    // A record's persisted properties or relationships changed (names as in the schema).
    void recordChanged(pellora::Record* record, const QStringList& properties);
    void didSave();
    void saveFailed(const QString& message);
    // A rollback (asked for, or after a failed save) put the records back to the stored state.
    void changesDiscarded();

private:
    friend class Record;
    friend class ModelContainer;

    struct Snapshot {
        std::vector<SqlValue> attributes;
        std::vector<Record*> toOne;
        QStringList changedProperties;
    };

    explicit ModelContext(std::unique_ptr<SqliteStore> store);
    bool loadAll(StoreError* error);

    void insertRecord(std::unique_ptr<Record> record);
    void recordWillChange(Record& record);
    void recordDidChange(Record& record, const QString& property);
    void relationshipDidChange(Record& owner, const QString& property);
    bool loadLargeValue(const Record& record, int index, std::optional<QByteArray>* value);

    Record* findByKey(RecordType type, qint64 key) const;
    std::vector<qint64> toOneKeys(const Record& record) const;
    void collectCascade(Record* root, std::vector<Record*>& out) const;
    void finishSave();
    void discardPendingChanges();
    void rebuildToManyLists();
    void scheduleAutosave();

    std::unique_ptr<SqliteStore> m_store;
    std::array<std::vector<std::unique_ptr<Record>>, recordTypeCount> m_records;
    std::array<qint64, recordTypeCount> m_nextKey {};

    std::vector<Record*> m_inserted;
    std::vector<Record*> m_updated;
    std::vector<Record*> m_deletedPending;
    std::unordered_map<Record*, Snapshot> m_snapshots;

    QTimer m_autosaveTimer;
    int m_autosaveDelayMs = 1000;
    bool m_saving = false;
};

} // namespace pellora
