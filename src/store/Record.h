#pragma once

#include "store/EntityDescription.h"

#include <QByteArray>
#include <QObject>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace pellora {

class ModelContext;

// Base of every persistent record. A record is created by its owner (its designated
// initialiser), then handed to a ModelContext, which owns it from then on: one object per stored
// row, relationships kept in step at both ends. Two references are the same record exactly when
// they are the same object.
class Record : public QObject {
    Q_OBJECT
public:
    ~Record() override;

    virtual const EntityDescription& entity() const = 0;

    // The context that owns the record; none before insertion and after it was discarded.
    ModelContext* modelContext() const { return m_context; }
    // The row's key in the store (assigned at insertion); 0 before insertion.
    qint64 storeKey() const { return m_storeKey; }
    // Deleted from its context (the row goes with the next save).
    bool isDeleted() const { return m_deleted; }
    // Inserted into its context and not yet saved.
    bool hasPendingInsert() const { return m_pendingInsert; }
    // The last save refused this record's pending change (or that of a record it owns); the change
    // stays pending and is tried again with every save.
    bool hasUnwritableChange() const { return m_unwritable; }

signals:
    // A persisted property or a relationship of this record changed; names as in the schema.
    void changed(const QStringList& properties);

protected:
    Record() = default;

    // Writes `value` into `field` through change tracking; nothing happens when it is equal.
    template <class V, class W>
    bool assign(V& field, W&& value, const QString& property)
    {
        if (field == value)
            return false;
        willChange();
        field = std::forward<W>(value);
        didChange(property);
        return true;
    }

    // Before and after every write of a persisted value (attribute, to-one, large value).
    void willChange();
    void didChange(const QString& property);

    // Reads a value kept outside the main record, loading it on first use. One that could not be
    // read reads as none: for display only.
    const std::optional<QByteArray>& largeValue(LargeValueSlot& slot, int index) const;
    // The same for a caller that writes or exports what it holds: a failed read says so.
    LargeValueRead readLargeValue(LargeValueSlot& slot, int index) const;
    // The value for a caller that must not wait: read here when it is read already, stored in at
    // most `readHereUpTo` bytes or in memory only; else a reader for a worker.
    LargeValueAccess largeValueAccess(LargeValueSlot& slot, int index, qint64 readHereUpTo) const;
    // Keeps what a reader of largeValueAccess brought, unless the value was read, written or
    // discarded since (its version moved on).
    void keepReadLargeValue(LargeValueSlot& slot, quint64 version, std::optional<QByteArray> value) const;
    void setLargeValue(LargeValueSlot& slot, std::optional<QByteArray> value, const QString& property);

    // Reads a deferred attribute (an index into entity().deferred) the record has not read yet.
    void readDeferred(int index) const;
    // Lets go of a deferred attribute's value while the file holds that very value (a stored
    // record with no change pending): the next use reads it again. Otherwise it is kept.
    void releaseDeferred(int index) const;

    // Changes a to-one relationship (index into entity().toOne) and its inverse. Refused (false)
    // when the target belongs to another context or is deleted.
    bool setToOne(int relationship, Record* target);

    // Keeps a to-many list ordered by store key, which is the order the store returns it in.
    template <class T>
    static void insertOrdered(std::vector<T*>& list, T* record)
    {
        const auto at = std::upper_bound(list.begin(), list.end(), record,
                                         [](const T* a, const T* b) { return a->storeKey() < b->storeKey(); });
        list.insert(at, record);
    }
    template <class T>
    static void eraseFrom(std::vector<T*>& list, T* record)
    {
        list.erase(std::remove(list.begin(), list.end(), record), list.end());
    }

private:
    friend class ModelContext;

    // Loads an unread value; false (the slot left unread, so a later use tries again) with the
    // store's sentence in `failure` when it could not be read.
    bool loadLargeValue(LargeValueSlot& slot, int index, QString* failure) const;

    ModelContext* m_context = nullptr;
    qint64 m_storeKey = 0;
    bool m_deleted = false;
    bool m_pendingInsert = false;
    bool m_pendingUpdate = false;
    bool m_unwritable = false;
};

} // namespace pellora
