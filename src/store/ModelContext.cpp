// ModelContext's core: made on a store, loading its records, and reading the values opening
// left unread.
#include "store/ModelContext.h"

#include "store/ModelContextInternals.h"
#include "store/SqliteStore.h"
#include "store/StoreLog.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace pellora {

using model_context::slot;

// Sets up two automatic saves: one when the timer fires, one when the application quits. The
// second needs an application object, so a context made without one has only the timer.
ModelContext::ModelContext(std::unique_ptr<SqliteStore> store)
    : m_store(std::move(store))
{
    // Keys start at 1 because findByKey takes 0 and below to mean no record; loadAll raises these
    // for types that already have rows.
    m_nextKey.fill(1);
    m_autosaveTimer.setSingleShot(true);
    // While the worker is writing, the timer is only armed again, with the longer of the two
    // delays: 1000 ms of quiet and a 4000 ms retry give 4000 ms.
    connect(&m_autosaveTimer, &QTimer::timeout, this, [this] {
        // A write on the worker goes first: its outcome decides what is still pending.
        if (m_backgroundWrite)
            m_autosaveTimer.start(std::max(m_autosaveDelayMs, m_retryDelayMs));
        else if (hasChanges())
            saveInBackground();
    });
    if (auto* app = QCoreApplication::instance()) {
        // A write still on the worker is taken too: nothing it holds is left unreported.
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (hasChanges() || m_backgroundWrite)
                save();
        });
    }
}

ModelContext::~ModelContext()
{
    // Records still pointed to by callers' QPointers learn of their end through destroyed().
    for (auto& records : m_records)
        for (auto& record : records)
            record->m_context = nullptr;
}

const StoreEntityDescriptions& ModelContext::schema() const
{
    return m_store->schema();
}

// Works in two passes: the first makes every record and sets its to-one keys aside, the second
// turns those keys into pointers. One pass would not do, since a target may be of a type, or in a
// row, not loaded yet. After a failure the context is only partly filled, and
// ModelContainer::create discards it.
bool ModelContext::loadAll(StoreError* error)
{
    const auto& schema = m_store->schema();
    // One flat list per type, holding each record's to-one keys side by side in record order. With
    // 2 relationships, the second key of record 3 is at 3 * 2 + 1 = 7.
    std::array<std::vector<qint64>, recordTypeCount> pendingKeys;
    for (const auto* entity : schema.entities) {
        const auto type = slot(entity->type);
        auto& records = m_records[type];
        auto& keys = pendingKeys[type];
        const bool ok = m_store->loadAll(*entity, [&](qint64 key, std::unique_ptr<Record> record, std::span<const qint64> toOne) {
            record->m_context = this;
            record->m_storeKey = key;
            for (const auto& large : entity->largeValues)
                large.slot(*record).loaded = false;
            for (const auto& deferred : entity->deferred)
                deferred.loaded(*record) = false;
            keys.insert(keys.end(), toOne.begin(), toOne.end());
            records.push_back(std::move(record));
        }, error);
        if (!ok)
            return false;
        // The last record is taken to have the highest key, so rows must arrive in ascending key
        // order; findByKey's binary search depends on the same order. A last key of 41 makes the
        // next one 42.
        m_nextKey[type] = records.empty() ? 1 : records.back()->m_storeKey + 1;
    }
    for (const auto* entity : schema.entities) {
        const auto type = slot(entity->type);
        const auto relationships = entity->toOne.size();
        const auto& keys = pendingKeys[type];
        const auto& records = m_records[type];
        for (std::size_t i = 0; i < records.size(); ++i) {
            Record& record = *records[i];
            for (std::size_t r = 0; r < relationships; ++r) {
                const auto& relationship = entity->toOne[r];
                // A key without its row (a hand-edited file) reads as no relationship.
                Record* target = findByKey(relationship.target, keys[i * relationships + r]);
                // The record's own end is set even when the target is null; the inverse end exists
                // only on a target that was found.
                relationship.setRaw(record, target);
                if (target != nullptr)
                    relationship.addToInverse(*target, record);
            }
        }
    }
    return true;
}

// Binary search over one type's records, which must stay sorted by store key. Returns null for a
// key that is not there.
Record* ModelContext::findByKey(RecordType type, qint64 key) const
{
    if (key <= 0)
        return nullptr;
    const auto& records = m_records[slot(type)];
    const auto found = std::lower_bound(records.begin(), records.end(), key,
                                        [](const std::unique_ptr<Record>& record, qint64 k) { return record->m_storeKey < k; });
    // lower_bound stops at the first key not below the one sought: among 2, 5 and 9, a search for
    // 6 stops at 9, so the key must still be compared.
    if (found == records.end() || (*found)->m_storeKey != key)
        return nullptr;
    return found->get();
}

bool ModelContext::loadLargeValue(const Record& record, int index, std::optional<QByteArray>* value, QString* failure)
{
    StoreError error;
    if (m_store->loadLargeValue(record.entity(), index, record.m_storeKey, value, &error))
        return true;
    qCWarning(lcStore) << error.message;
    if (failure != nullptr)
        *failure = error.message;
    return false;
}

bool ModelContext::largeValueSize(const Record& record, int index, std::optional<qint64>* size)
{
    StoreError error;
    if (m_store->largeValueSize(record.entity(), index, record.m_storeKey, size, &error))
        return true;
    qCWarning(lcStore) << error.message;
    return false;
}

LargeValueReader ModelContext::largeValueReader(const Record& record, int index)
{
    return m_store->largeValueReader(record.entity(), index, record.m_storeKey);
}

// Reads one deferred value into the record at once. The loaded flag is set only after success, so
// a failed read leaves the value marked unread and it can be tried again.
bool ModelContext::loadDeferredValue(Record& record, int index)
{
    SqlValue value;
    StoreError error;
    if (!m_store->loadDeferredValue(record.entity(), index, record.m_storeKey, &value, &error)) {
        qCWarning(lcStore) << error.message;
        return false;
    }
    // `index` counts within the deferred list, whose entry gives the position among all
    // attributes: if deferred[0] has attribute 4, attributes[4] takes the value.
    const auto& deferred = record.entity().deferred[static_cast<std::size_t>(index)];
    record.entity().attributes[static_cast<std::size_t>(deferred.attribute)].load(record, value);
    deferred.loaded(record) = true;
    return true;
}

bool ModelContext::hasUnreadDeferredValues() const
{
    for (const auto* entity : schema().entities) {
        if (entity->deferred.empty())
            continue;
        for (const auto& record : m_records[slot(entity->type)])
            for (const auto& deferred : entity->deferred)
                if (!deferred.loaded(*record))
                    return true;
    }
    return false;
}

// The callback is queued first, so every way out answers it through deferredValuesRead: at once
// when nothing is unread or all was read here, otherwise after the worker's results are in.
void ModelContext::readDeferredValues(std::function<void()> done)
{
    if (done)
        m_deferredWaiters.push_back(std::move(done));
    // A read already under way will call the callback just queued, so no second one is started.
    if (m_readingDeferred)
        return;
    if (!hasUnreadDeferredValues()) {
        deferredValuesRead();
        return;
    }
    // One deferred attribute of one entity: the worker fills `values` and `ok`, then the whole
    // list moves back to this thread.
    struct Read {
        RecordType type;
        int index;
        SqliteStore::DeferredValuesReader reader;
        SqliteStore::DeferredValues values;
        bool ok = false;
    };
    std::vector<Read> reads;
    for (const auto* entity : schema().entities) {
        for (int i = 0; i < static_cast<int>(entity->deferred.size()); ++i) {
            auto reader = m_store->deferredValuesReader(*entity, i);
            if (!reader) {
                // No other connection reaches a store in memory: read them here.
                for (const auto& record : m_records[slot(entity->type)])
                    if (!entity->deferred[static_cast<std::size_t>(i)].loaded(*record))
                        loadDeferredValue(*record, i);
                continue;
            }
            reads.push_back(Read { entity->type, i, std::move(reader), {}, false });
        }
    }
    if (reads.empty()) {
        deferredValuesRead();
        return;
    }
    m_readingDeferred = true;
    // Becomes null if the context is destroyed while the worker runs; the results are then
    // dropped.
    QPointer<ModelContext> self(this);
    QThreadPool::globalInstance()->start([self, reads = std::move(reads)]() mutable {
        for (Read& read : reads)
            read.ok = read.reader(&read.values);
        // Posted to the application object: `self` is only looked at back on the GUI thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, reads = std::move(reads)]() {
                if (!self)
                    return;
                // A failed read leaves its records marked unread and does not hold back the
                // others; the waiters are called either way.
                for (const Read& read : reads) {
                    if (read.ok)
                        self->fillDeferredValues(read.type, read.index, read.values);
                    else
                        qCWarning(lcStore) << "The passages could not be read ahead; each is read when first used.";
                }
                // Cleared before the waiters run, so that one asking again can start a new read
                // instead of queuing behind a finished one.
                self->m_readingDeferred = false;
                self->deferredValuesRead();
            },
            Qt::QueuedConnection);
    });
}

void ModelContext::fillDeferredValues(RecordType type, int index, const std::vector<std::pair<qint64, SqlValue>>& values)
{
    // Only records still without their value take one: a value read or set since is newer, and an
    // unread value never changes in the file, as saves leave its column alone.
    for (const auto& [key, value] : values) {
        // Looked up by key rather than by a kept pointer, because the record may have left the
        // context while the worker was reading.
        Record* record = findByKey(type, key);
        if (record == nullptr)
            continue;
        const auto& deferred = record->entity().deferred[static_cast<std::size_t>(index)];
        if (deferred.loaded(*record))
            continue;
        record->entity().attributes[static_cast<std::size_t>(deferred.attribute)].load(*record, value);
        deferred.loaded(*record) = true;
    }
}

void ModelContext::deferredValuesRead()
{
    // Taken first: a waiter may ask again.
    auto waiters = std::move(m_deferredWaiters);
    m_deferredWaiters.clear();
    // The loop runs over the local list, so a waiter that queues another callback does not disturb
    // it.
    for (auto& waiter : waiters)
        waiter();
}

} // namespace pellora
