#include "store/ModelContext.h"

#include "base/FutureDelivery.h"
#include "store/Note.h"
#include "store/PlaceFromTheTop.h"
#include "store/SqliteStore.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QThreadPool>

#include <unordered_set>

namespace pellora {

namespace {
Q_LOGGING_CATEGORY(lcStore, "pellora.store")

std::size_t slot(RecordType type)
{
    return static_cast<std::size_t>(type);
}

// True when the relationship's target owns the record: deleting the target deletes it.
bool ownsMembers(const StoreSchema& schema, const ToOneDescription& relationship)
{
    for (const auto* entity : schema.entities) {
        if (entity->type != relationship.target)
            continue;
        for (const auto& toMany : entity->toMany)
            if (toMany.name == relationship.inverse)
                return toMany.cascade;
    }
    return false;
}

QString recordIdOf(const Record& record)
{
    for (const auto& attribute : record.entity().attributes)
        if (attribute.name == QLatin1String("id"))
            return sql_value::toText(attribute.read(record));
    return QString();
}
} // namespace

ModelContext::ModelContext(std::unique_ptr<SqliteStore> store)
    : m_store(std::move(store))
{
    m_nextKey.fill(1);
    m_autosaveTimer.setSingleShot(true);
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

const StoreSchema& ModelContext::schema() const
{
    return m_store->schema();
}

bool ModelContext::loadAll(StoreError* error)
{
    const auto& schema = m_store->schema();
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
                relationship.setRaw(record, target);
                if (target != nullptr)
                    relationship.addToInverse(*target, record);
            }
        }
    }
    return true;
}

Record* ModelContext::findByKey(RecordType type, qint64 key) const
{
    if (key <= 0)
        return nullptr;
    const auto& records = m_records[slot(type)];
    const auto found = std::lower_bound(records.begin(), records.end(), key,
                                        [](const std::unique_ptr<Record>& record, qint64 k) { return record->m_storeKey < k; });
    if (found == records.end() || (*found)->m_storeKey != key)
        return nullptr;
    return found->get();
}

void ModelContext::insertRecord(std::unique_ptr<Record> owned)
{
    Record& record = *owned;
    const auto& entity = record.entity();
    const auto type = slot(entity.type);
    record.m_context = this;
    record.m_storeKey = m_nextKey[type]++;
    record.m_pendingInsert = true;
    record.m_deleted = false;
    m_records[type].push_back(std::move(owned));
    m_inserted.push_back(&record);

    for (const auto& relationship : entity.toOne) {
        Record* target = relationship.get(record);
        if (target == nullptr)
            continue;
        if (target->m_context != this || target->m_deleted) {
            qCWarning(lcStore) << "Dropped the" << relationship.name << "of a new" << entity.name
                               << "whose target is not in the context";
            relationship.setRaw(record, nullptr);
            continue;
        }
        relationship.addToInverse(*target, record);
    }
    for (const auto& large : entity.largeValues) {
        auto& value = large.slot(record);
        value.loaded = true;
        value.dirty = value.value.has_value();
    }

    emit recordInserted(&record);
    for (const auto& relationship : entity.toOne)
        if (Record* target = relationship.get(record))
            relationshipDidChange(*target, relationship.inverse);
    scheduleAutosave();
}

void ModelContext::collectCascade(Record* root, std::unordered_set<Record*>& visited, std::vector<Record*>& out) const
{
    // Iterative and guarded by a visited set: a cycle that came from outside (a hand-edited file)
    // must not make deletion recurse for ever.
    std::vector<Record*> pending { root };
    std::vector<Record*> members;
    while (!pending.empty()) {
        Record* record = pending.back();
        pending.pop_back();
        if (record == nullptr || record->m_deleted || !visited.insert(record).second)
            continue;
        out.push_back(record);
        for (const auto& toMany : record->entity().toMany) {
            if (!toMany.cascade)
                continue;
            members.clear();
            toMany.collect(*record, members);
            // Reverse so that members come out in list order.
            pending.insert(pending.end(), members.rbegin(), members.rend());
        }
    }
}

void ModelContext::deleteRecord(Record* root)
{
    deleteRecords({ root });
}

void ModelContext::deleteRecords(const std::vector<Record*>& roots)
{
    std::unordered_set<Record*> visited;
    std::vector<Record*> doomed;
    for (Record* root : roots)
        if (root != nullptr && root->m_context == this && !root->m_deleted)
            collectCascade(root, visited, doomed);
    if (doomed.empty())
        return;

    for (Record* record : doomed) {
        recordWillChange(*record);
        record->m_deleted = true;
        m_deletedPending.push_back(record);
    }
    // Each list that held a doomed record, once: a list losing many members is rebuilt from its
    // survivors in one pass, where taking them out one by one would cost its length each time.
    struct HeldIn {
        Record* target;
        const ToOneDescription* relationship;
        Record* onlyMember; // while the list has lost just one
        bool manyMembers;
    };
    std::vector<HeldIn> lists;
    std::unordered_map<Record*, std::vector<std::size_t>> listsOfTarget;
    const auto note = [&](Record* target, const ToOneDescription& relationship, Record* member) {
        auto& known = listsOfTarget[target];
        for (std::size_t at : known) {
            if (lists[at].relationship == &relationship) {
                lists[at].manyMembers = true;
                return;
            }
        }
        known.push_back(lists.size());
        lists.push_back(HeldIn { target, &relationship, member, false });
    };
    for (Record* record : doomed) {
        const auto& entity = record->entity();
        for (const auto& relationship : entity.toOne) {
            Record* target = relationship.get(*record);
            if (target == nullptr)
                continue;
            note(target, relationship, record);
            relationship.setRaw(*record, nullptr);
        }
        // Members of a to-many without cascade stay, and lose their link to the deleted owner.
        for (const auto& toMany : entity.toMany) {
            if (toMany.cascade)
                continue;
            std::vector<Record*> members;
            toMany.collect(*record, members);
            for (Record* member : members) {
                const auto& memberToOne = member->entity().toOne;
                for (int r = 0; r < static_cast<int>(memberToOne.size()); ++r)
                    if (memberToOne[static_cast<std::size_t>(r)].inverse == toMany.name
                        && memberToOne[static_cast<std::size_t>(r)].get(*member) == record)
                        member->setToOne(r, nullptr);
            }
        }
    }
    std::vector<std::pair<Record*, QString>> survivorsChanged;
    std::vector<Record*> members;
    for (const HeldIn& list : lists) {
        const ToOneDescription& relationship = *list.relationship;
        if (!list.manyMembers) {
            relationship.removeFromInverse(*list.target, *list.onlyMember);
        } else {
            for (const auto& toMany : list.target->entity().toMany) {
                if (toMany.name != relationship.inverse)
                    continue;
                members.clear();
                toMany.collect(*list.target, members);
                toMany.clear(*list.target);
                // In the list's order, so each survivor goes back at its end.
                for (Record* member : members)
                    if (!member->m_deleted)
                        relationship.addToInverse(*list.target, *member);
            }
        }
        if (!list.target->m_deleted)
            survivorsChanged.emplace_back(list.target, relationship.inverse);
    }
    for (Record* record : doomed)
        emit recordDeleted(record);
    for (const auto& [owner, property] : survivorsChanged)
        relationshipDidChange(*owner, property);
    scheduleAutosave();
}

void ModelContext::recordWillChange(Record& record)
{
    if (m_backgroundWrite)
        m_changedDuringWrite.insert(&record);
    if (record.m_pendingInsert || m_snapshots.count(&record) != 0)
        return;
    m_snapshots.emplace(&record, snapshotOf(record));
}

ModelContext::Snapshot ModelContext::snapshotOf(const Record& record) const
{
    Snapshot snapshot;
    const auto& entity = record.entity();
    snapshot.attributes.reserve(entity.attributes.size());
    for (int i = 0; i < static_cast<int>(entity.attributes.size()); ++i) {
        // A value not read yet is what the file holds; a rollback makes it unread again.
        const auto* deferred = entity.deferredEntry(i);
        if (deferred != nullptr && !deferred->loaded(record)) {
            snapshot.unreadDeferred.push_back(static_cast<int>(deferred - entity.deferred.data()));
            snapshot.attributes.emplace_back(std::monostate {});
            continue;
        }
        snapshot.attributes.push_back(entity.attributes[static_cast<std::size_t>(i)].read(record));
    }
    for (const auto& relationship : entity.toOne)
        snapshot.toOne.push_back(relationship.get(record));
    return snapshot;
}

void ModelContext::recordDidChange(Record& record, const QString& property)
{
    if (!record.m_pendingInsert) {
        auto& changed = m_snapshots[&record].changedProperties;
        if (!changed.contains(property))
            changed.append(property);
        if (!record.m_pendingUpdate) {
            record.m_pendingUpdate = true;
            m_updated.push_back(&record);
        }
    }
    const QStringList properties { property };
    emit record.changed(properties);
    emit recordChanged(&record, properties);
    scheduleAutosave();
}

void ModelContext::relationshipDidChange(Record& owner, const QString& property)
{
    const QStringList properties { property };
    emit owner.changed(properties);
    emit recordChanged(&owner, properties);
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

bool ModelContext::loadDeferredValue(Record& record, int index)
{
    SqlValue value;
    StoreError error;
    if (!m_store->loadDeferredValue(record.entity(), index, record.m_storeKey, &value, &error)) {
        qCWarning(lcStore) << error.message;
        return false;
    }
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

void ModelContext::readDeferredValues(std::function<void()> done)
{
    if (done)
        m_deferredWaiters.push_back(std::move(done));
    if (m_readingDeferred)
        return;
    if (!hasUnreadDeferredValues()) {
        deferredValuesRead();
        return;
    }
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
                for (const Read& read : reads) {
                    if (read.ok)
                        self->fillDeferredValues(read.type, read.index, read.values);
                    else
                        qCWarning(lcStore) << "The passages could not be read ahead; each is read when first used.";
                }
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
    for (auto& waiter : waiters)
        waiter();
}

bool ModelContext::hasChanges() const
{
    return !m_inserted.empty() || !m_updated.empty() || !m_deletedPending.empty();
}

std::vector<qint64> ModelContext::toOneKeys(const Record& record) const
{
    std::vector<qint64> keys;
    for (const auto& relationship : record.entity().toOne) {
        const Record* target = relationship.get(record);
        keys.push_back(target == nullptr ? 0 : target->m_storeKey);
    }
    return keys;
}

Record* ModelContext::ownerInUnit(const Record& record) const
{
    // A deleted record is written (removed) under the owner it was stored with.
    const Snapshot* stored = nullptr;
    if (record.m_deleted) {
        const auto found = m_snapshots.find(const_cast<Record*>(&record));
        if (found != m_snapshots.end())
            stored = &found->second;
    }
    const auto& entity = record.entity();
    for (std::size_t i = 0; i < entity.toOne.size(); ++i) {
        const auto& relationship = entity.toOne[i];
        // A record of its own kind (a note's parent) is a unit of its own.
        if (relationship.target == entity.type || !ownsMembers(schema(), relationship))
            continue;
        if (Record* owner = stored != nullptr ? stored->toOne[i] : relationship.get(record))
            return owner;
    }
    return nullptr;
}

Record* ModelContext::unitOf(Record* record) const
{
    // Owners are always of another type, so the walk ends within the number of types.
    for (int step = 0; step < recordTypeCount; ++step) {
        Record* owner = ownerInUnit(*record);
        if (owner == nullptr)
            break;
        record = owner;
    }
    return record;
}

bool ModelContext::isPending(const Record* record) const
{
    return record->m_pendingInsert || record->m_pendingUpdate || record->m_deleted;
}

ModelContext::WriteOutcome ModelContext::writePending(const std::unordered_set<Record*>& skippedUnits,
                                                      const std::unordered_map<Record*, Record*>& units,
                                                      StoreError* failure, std::vector<Record*>* refused)
{
    const auto skipped = [&](Record* record) {
        if (skippedUnits.empty())
            return false;
        const auto unit = units.find(record);
        return unit != units.end() && skippedUnits.count(unit->second) != 0;
    };
    if (!m_store->beginTransaction(failure))
        return WriteOutcome::storeRefused;
    StoreError error;
    const auto stop = [&](Record* record) {
        m_store->rollbackTransaction();
        *failure = error;
        if (!concernsOneRecord(error.failure))
            return WriteOutcome::storeRefused;
        refused->push_back(record);
        return WriteOutcome::recordsRefused;
    };

    // Updates first: a record moved away from an owner that is deleted in the same save must
    // point at its new owner before the store's own cascade runs.
    for (Record* record : m_updated) {
        if (record->m_deleted || record->m_pendingInsert || skipped(record))
            continue;
        bool ok = m_store->updateRow(*record, toOneKeys(*record), &error);
        const auto& larges = record->entity().largeValues;
        for (int i = 0; ok && i < static_cast<int>(larges.size()); ++i) {
            const auto& value = larges[static_cast<std::size_t>(i)].slot(*record);
            if (value.dirty)
                ok = m_store->writeLargeValue(*record, i, value.value, &error);
        }
        if (!ok)
            return stop(record);
    }
    for (Record* record : m_inserted) {
        if (record->m_deleted || skipped(record))
            continue;
        bool ok = m_store->insertRow(*record, toOneKeys(*record), &error);
        const auto& larges = record->entity().largeValues;
        for (int i = 0; ok && i < static_cast<int>(larges.size()); ++i) {
            const auto& value = larges[static_cast<std::size_t>(i)].slot(*record);
            if (value.value)
                ok = m_store->writeLargeValue(*record, i, value.value, &error);
        }
        if (!ok)
            return stop(record);
    }
    for (Record* record : deletionOrder()) {
        if (record->m_pendingInsert || skipped(record))
            continue;
        if (!m_store->deleteRow(*record, &error))
            return stop(record);
    }
    if (m_store->commitTransaction(&error))
        return WriteOutcome::committed;

    // Owners are checked at commit: a row pointing at a row that is not there names its record.
    if (error.failure == StoreFailure::conflict) {
        std::vector<SqliteStore::StoredRow> rows;
        StoreError checkError;
        if (m_store->foreignKeyViolations(&rows, &checkError)) {
            for (const auto& row : rows) {
                Record* record = findByKey(row.type, row.key);
                if (record != nullptr && isPending(record) && !skipped(record))
                    refused->push_back(record);
            }
        }
    }
    m_store->rollbackTransaction();
    *failure = error;
    return refused->empty() ? WriteOutcome::storeRefused : WriteOutcome::recordsRefused;
}

std::vector<Record*> ModelContext::deletionOrder() const
{
    // The parent a deleted record has in the file, when that parent is being deleted too. Only
    // compared, never read: a pointer here may name a record that is gone.
    const std::unordered_set<Record*> deleting(m_deletedPending.begin(), m_deletedPending.end());
    const auto deletedParent = [&](Record* record) -> Record* {
        const auto stored = m_snapshots.find(record);
        if (stored == m_snapshots.end())
            return nullptr;
        const auto& entity = record->entity();
        for (std::size_t i = 0; i < entity.toOne.size(); ++i) {
            const auto& relationship = entity.toOne[i];
            if (relationship.target != entity.type || !ownsMembers(schema(), relationship))
                continue;
            Record* parent = stored->second.toOne[i];
            return deleting.count(parent) != 0 ? parent : nullptr;
        }
        return nullptr;
    };

    // Only records of a kind that nests (notes) can have a deleted parent; the others (a save
    // may delete tens of thousands of passages) stay at level 0 without being looked up.
    std::array<bool, recordTypeCount> nests {};
    for (const auto* entity : schema().entities)
        for (const auto& relationship : entity->toOne)
            if (relationship.target == entity->type && ownsMembers(schema(), relationship))
                nests[slot(entity->type)] = true;
    std::vector<Record*> nested;
    for (Record* record : m_deletedPending)
        if (nests[slot(record->entity().type)])
            nested.push_back(record);

    // Levels below the topmost deleted ancestor.
    const auto depth = placeFromTheTop<std::size_t>(
        nested, deletedParent, [](Record*) { return std::size_t { 0 }; },
        [](std::size_t above, Record*) { return above + 1; });

    std::vector<std::pair<std::size_t, Record*>> placed;
    placed.reserve(m_deletedPending.size());
    for (Record* record : m_deletedPending)
        placed.emplace_back(nests[slot(record->entity().type)] ? depth.at(record) : 0, record);
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Record*> order;
    order.reserve(placed.size());
    for (const auto& [level, record] : placed)
        order.push_back(record);
    return order;
}

bool ModelContext::save(StoreError* error)
{
    m_autosaveTimer.stop();
    if (m_saving)
        return false;
    SaveResult result;
    if (m_backgroundWrite) {
        // The one place this thread waits for the store's worker, and only when a save is asked
        // for (quit, the bus, an import) while a write is there: two writers never overlap, and
        // what follows is saved on top of what that write left pending.
        result = finishBackgroundWrite(true);
        // A refused write was saved here again, with everything pending then.
        if (result.saved && hasChanges())
            result.saved = saveHere(&result.error);
    } else {
        result.saved = saveHere(&result.error);
    }
    // Saves asked for behind a write on the worker are this one.
    answerSavesAfterWrite(result.saved, result.error);
    if (error != nullptr && !result.saved)
        *error = result.error;
    return result.saved;
}

bool ModelContext::saveHere(StoreError* error)
{
    if (!hasChanges()) {
        m_saveFailure.reset();
        m_retryDelayMs = 0;
        return true;
    }
    m_saving = true;

    // Each pending record's unit, worked out when a first record is refused: until then every
    // change is written.
    std::unordered_map<Record*, Record*> units;
    const auto findUnits = [&] {
        if (!units.empty())
            return;
        units.reserve(m_updated.size() + m_inserted.size() + m_deletedPending.size());
        for (const auto* pending : { &m_updated, &m_inserted, &m_deletedPending })
            for (Record* record : *pending)
                units.emplace(record, unitOf(record));
    };

    // Every refusal of one record's change takes its unit out and writes the rest again; each
    // round takes out at least one more unit, so the rounds end.
    std::unordered_set<Record*> skippedUnits;
    std::unordered_map<Record*, StoreFailure> refusedUnits;
    StoreError failure;
    WriteOutcome outcome = WriteOutcome::recordsRefused;
    while (outcome == WriteOutcome::recordsRefused) {
        std::vector<Record*> refused;
        outcome = writePending(skippedUnits, units, &failure, &refused);
        if (outcome != WriteOutcome::recordsRefused)
            break;
        findUnits();
        bool progressed = false;
        for (Record* record : refused) {
            const auto known = units.find(record);
            Record* unit = known != units.end() ? known->second : unitOf(record);
            if (skippedUnits.insert(unit).second) {
                refusedUnits.emplace(unit, failure.failure);
                progressed = true;
            }
        }
        if (!progressed)
            outcome = WriteOutcome::storeRefused;
    }

    if (outcome == WriteOutcome::storeRefused) {
        m_saving = false;
        qCWarning(lcStore) << "Save failed, the changes stay pending:" << failure.message;
        const StoreError shown { sentenceOfRefusal(failure.failure), failure.failure, {} };
        if (error != nullptr)
            *error = shown;
        saveDidFail(shown, true);
        return false;
    }

    bool wroteSomething = skippedUnits.empty();
    for (const auto& [record, unit] : units)
        wroteSomething = wroteSomething || skippedUnits.count(unit) == 0;
    for (const auto& [unit, kind] : m_refusedUnits)
        unit->m_unwritable = false;
    m_refusedUnits = std::move(refusedUnits);
    for (const auto& [unit, kind] : m_refusedUnits)
        unit->m_unwritable = true;
    finishSave(skippedUnits, units);
    m_saving = false;
    // The failure is settled before didSave(), so that what observers read then is this save's
    // outcome and not the one of the save before it.
    if (m_refusedUnits.empty()) {
        m_saveFailure.reset();
        m_retryDelayMs = 0;
        if (wroteSomething)
            emit didSave();
        return true;
    }
    StoreError shown;
    shown.unwritten = unwrittenChanges();
    shown.failure = shown.unwritten.front().failure;
    shown.message = unwrittenChangesSentence(shown.unwritten, wroteSomething);
    qCWarning(lcStore) << "Save left" << shown.unwritten.size() << "changes pending:" << failure.message;
    if (error != nullptr)
        *error = shown;
    m_saveFailure = shown;
    if (wroteSomething)
        emit didSave();
    // Retrying on a timer cannot bring a row back; the next change or save tries them again.
    saveDidFail(shown, false);
    return false;
}

bool ModelContext::saveIntoFileNowAtPath(StoreError* error)
{
    if (m_saving)
        return false;
    if (m_backgroundWrite)
        finishBackgroundWrite(false);
    // No connection of this app may stay on the file that was opened once another is at work on
    // the file at the path: both use the log beside the path.
    if (m_writer)
        m_writer->letGoOfTheFile();
    // A row under the key of a stored record here must be that record; rows this context does
    // not know are the file's own and are left alone.
    const auto sameRecords = [this](const EntityDescription& entity, const SqliteStore::StoredIds& rows) {
        std::unordered_map<qint64, const Record*> deleting;
        for (const Record* record : m_deletedPending)
            if (record->entity().type == entity.type)
                deleting.emplace(record->m_storeKey, record);
        for (const auto& [key, id] : rows) {
            const Record* record = findByKey(entity.type, key);
            if (record == nullptr) {
                const auto deleted = deleting.find(key);
                record = deleted != deleting.end() ? deleted->second : nullptr;
            }
            if (record != nullptr && !record->m_pendingInsert && recordIdOf(*record) != id)
                return false;
        }
        return true;
    };
    StoreError refused;
    bool writtenOver = false;
    if (!m_store->openFileNowAtPath(sameRecords, &refused, &writtenOver)) {
        qCWarning(lcStore) << refused.message;
        if (error != nullptr)
            *error = refused;
        saveDidFail(refused, false);
        return false;
    }
    // New records whose keys the file gave to its own rows meanwhile move past them.
    for (const auto* entity : schema().entities) {
        const auto type = slot(entity->type);
        const qint64 largest = m_store->largestStoredKey(*entity);
        m_nextKey[type] = std::max(m_nextKey[type], largest + 1);
        bool moved = false;
        for (Record* record : m_inserted)
            if (record->m_pendingInsert && slot(record->entity().type) == type && record->m_storeKey <= largest) {
                record->m_storeKey = m_nextKey[type]++;
                moved = true;
            }
        if (moved)
            std::sort(m_records[type].begin(), m_records[type].end(),
                      [](const std::unique_ptr<Record>& a, const std::unique_ptr<Record>& b) { return a->m_storeKey < b->m_storeKey; });
    }
    m_retryDelayMs = 0;
    const QStringList notWhole = writtenOver ? bringUpFromMemory() : QStringList();
    const bool saved = save(error);
    if (!saved || notWhole.isEmpty())
        return saved;
    // Said, not taken for a full success: the rest is in the file, and saving goes on as usual.
    const StoreError told { QStringLiteral("Your notes were written back into “%1”, which another program wrote over, but "
                                           "any formatting or photos of %2 that were only in what was written over couldn’t "
                                           "be brought back.").arg(m_store->configuration().path, notWhole.join(QStringLiteral(", "))),
                            StoreFailure::other, {} };
    qCWarning(lcStore) << told.message;
    if (error != nullptr)
        *error = told;
    saveDidFail(told, false);
    return false;
}

QStringList ModelContext::bringUpFromMemory()
{
    // Whether the file's row is the record as last saved: every value read with the row, and its
    // owners. A value never read here cannot differ from a row that matches in all the others.
    const auto sameAsSaved = [this](Record& record, const Record& stored, std::span<const qint64> storedKeys) {
        const auto& entity = record.entity();
        const auto snapshot = m_snapshots.find(&record);
        const Snapshot* saved = snapshot != m_snapshots.end() ? &snapshot->second : nullptr;
        for (int i = 0; i < static_cast<int>(entity.attributes.size()); ++i) {
            if (entity.deferredEntry(i) != nullptr)
                continue;
            const auto& attribute = entity.attributes[static_cast<std::size_t>(i)];
            const SqlValue held = saved != nullptr ? saved->attributes[static_cast<std::size_t>(i)] : attribute.read(record);
            if (held != attribute.read(stored))
                return false;
        }
        for (std::size_t i = 0; i < entity.toOne.size(); ++i) {
            const Record* target = saved != nullptr ? saved->toOne[i] : entity.toOne[i].get(record);
            if ((target == nullptr ? 0 : target->m_storeKey) != storedKeys[i])
                return false;
        }
        return true;
    };
    const auto sameBodyText = [](const Record& record, const Record& stored) {
        return static_cast<const Note&>(record).bodyText() == static_cast<const Note&>(stored).bodyText();
    };
    const auto titleOf = [this](Record& record) {
        const auto* note = dynamic_cast<const Note*>(unitOf(&record));
        return note != nullptr ? QStringLiteral("“%1”").arg(Note::displayTitleOf(note->title(), note->bodyText()))
                               : QStringLiteral("a photo");
    };

    QStringList notWhole;
    std::vector<Record*> passagesGone;
    for (const auto* entity : schema().entities) {
        struct Row {
            std::unique_ptr<Record> record;
            std::vector<qint64> keys;
        };
        std::unordered_map<qint64, Row> rows;
        StoreError failure;
        // Rows that cannot be read count as lacking: everything held is written.
        m_store->loadAll(*entity, [&rows](qint64 key, std::unique_ptr<Record> record, std::span<const qint64> keys) {
            rows.emplace(key, Row { std::move(record), std::vector<qint64>(keys.begin(), keys.end()) });
        }, &failure);
        for (const auto& held : m_records[slot(entity->type)]) {
            Record& record = *held;
            // New records are the save's to write, deleted ones its to remove.
            if (record.m_pendingInsert || record.m_deleted)
                continue;
            const auto row = rows.find(record.m_storeKey);
            if (row != rows.end() && sameAsSaved(record, *row->second.record, row->second.keys))
                continue;
            // Lacking or older in the file: written whole, as held now. What was never read here
            // was only in the pages written over: a passage lacking its text goes (passages are
            // cut again from their note), a body keeps its plain text, and the notes are named.
            bool unread = false;
            for (const auto& deferred : entity->deferred)
                unread = unread || !deferred.loaded(record);
            if (unread && row == rows.end()) {
                passagesGone.push_back(&record);
                continue;
            }
            for (const auto& large : entity->largeValues) {
                auto& value = large.slot(record);
                if (value.loaded) {
                    value.dirty = true;
                    continue;
                }
                // A photo's image is made once: the file's own stays. So does a body's rich text
                // beside the same plain text, though a change of its formatting alone may be gone;
                // beside other plain text it would make a body of two saves, so the plain text
                // stands alone.
                if (row != rows.end() && entity->type != RecordType::Note)
                    continue;
                notWhole << titleOf(record);
                if (row != rows.end() && sameBodyText(record, *row->second.record))
                    continue;
                value = LargeValueSlot { std::nullopt, true, true, value.version + 1 };
            }
            if (row == rows.end()) {
                // Rolled back, it leaves: the file does not hold it.
                if (record.m_pendingUpdate) {
                    record.m_pendingUpdate = false;
                    std::erase(m_updated, &record);
                }
                m_snapshots.erase(&record);
                record.m_pendingInsert = true;
                m_inserted.push_back(&record);
                continue;
            }
            // Rolled back, it takes what the file holds.
            Snapshot stored = snapshotOf(*row->second.record);
            stored.unreadDeferred.clear();
            for (int i = 0; i < static_cast<int>(entity->attributes.size()); ++i)
                if (const auto* deferred = entity->deferredEntry(i))
                    stored.unreadDeferred.push_back(static_cast<int>(deferred - entity->deferred.data()));
            for (std::size_t i = 0; i < entity->toOne.size(); ++i)
                stored.toOne[i] = findByKey(entity->toOne[i].target, row->second.keys[i]);
            stored.changedProperties = m_snapshots[&record].changedProperties;
            m_snapshots[&record] = std::move(stored);
            if (!record.m_pendingUpdate) {
                record.m_pendingUpdate = true;
                m_updated.push_back(&record);
            }
        }
    }
    for (Record* passage : passagesGone)
        deleteRecord(passage);
    notWhole.removeDuplicates();
    return notWhole;
}

bool ModelContext::isStoreFileGone() const
{
    return m_store->isFileGone();
}

void ModelContext::saveInBackground(SaveDone done)
{
    m_autosaveTimer.stop();
    if (m_backgroundWrite) {
        m_saveAfterWrite = true;
        if (done)
            m_savesAfterWrite.push_back(std::move(done));
        return;
    }
    if (startBackgroundWrite(done))
        return;
    StoreError error;
    const bool saved = save(&error);
    if (done)
        done(saved, error);
}

bool ModelContext::startBackgroundWrite(SaveDone& done)
{
    // A refusal still outstanding is the ordinary save's; so is any refusal the worker meets (a
    // key or owner refused, a row gone): the whole save is then made here.
    if (m_saving || !hasChanges() || !m_refusedUnits.empty() || m_saveFailure)
        return false;
    auto recipe = m_store->writerRecipe();
    if (!recipe)
        return false;
    BackgroundWrite write;
    std::vector<SqliteStore::WriteStep> steps;
    qint64 bytes = 0;
    const auto count = [&bytes](const SqliteStore::WriteStep& step) {
        for (const auto& value : step.values) {
            if (const auto* text = std::get_if<QString>(&value))
                bytes += text->size();
            else if (const auto* data = std::get_if<QByteArray>(&value))
                bytes += data->size();
        }
    };
    for (Record* record : m_updated) {
        if (record->m_deleted || record->m_pendingInsert)
            continue;
        steps.push_back(m_store->updateStep(*record, toOneKeys(*record)));
        count(steps.back());
        BackgroundWrite::Written written { record, snapshotOf(*record), {} };
        const auto& larges = record->entity().largeValues;
        for (int i = 0; i < static_cast<int>(larges.size()); ++i) {
            const auto& value = larges[static_cast<std::size_t>(i)].slot(*record);
            written.largeVersions.push_back(value.version);
            if (value.dirty) {
                steps.push_back(m_store->largeValueStep(*record, i, value.value));
                count(steps.back());
            }
        }
        write.records.push_back(std::move(written));
    }
    bytes += addNewAndDeletedRows(write, steps);
    if (bytes < m_backgroundWriteBytes)
        return false;

    if (!m_writer)
        m_writer = std::make_unique<BackgroundStoreWriter>();
    write.number = ++m_backgroundWrites;
    write.outcome = m_writer->write(std::move(*recipe), std::move(steps));
    if (done)
        write.waiters.push_back(std::move(done));
    const quint64 number = write.number;
    whenFinished(this, write.outcome, [this, number](const QFuture<BackgroundWriteOutcome>&) { backgroundWriteArrived(number); });
    m_backgroundWrite = std::move(write);
    return true;
}

ModelContext::SaveResult ModelContext::finishBackgroundWrite(bool saveRefused)
{
    BackgroundWrite write = std::move(*m_backgroundWrite);
    m_backgroundWrite.reset();
    // Already finished when the receiver calls; otherwise a synchronous save met the write on
    // the worker. No deadline: giving up would leave two writers, and the write itself ends
    // within the store's busy timeout.
    write.outcome.waitForFinished();
    const bool arrived = write.outcome.resultCount() > 0;
    const BackgroundWriteOutcome outcome = arrived ? write.outcome.result() : BackgroundWriteOutcome {};
    SaveResult result;
    if (outcome.committed) {
        settleBackgroundWrite(write);
        m_changedDuringWrite.clear();
        m_saveFailure.reset();
        m_retryDelayMs = 0;
        result.saved = true;
        emit didSave();
    } else {
        m_changedDuringWrite.clear();
        qCInfo(lcStore) << "The write on the store's worker was refused, the save is made here:"
                        << (arrived ? outcome.refusal.message : QStringLiteral("it did not run"));
        if (saveRefused)
            result.saved = saveHere(&result.error);
        else
            result.error = arrived ? outcome.refusal : StoreError { saveFailureSentence(StoreFailure::other), StoreFailure::other, {} };
    }
    for (auto& waiter : write.waiters)
        waiter(result.saved, result.error);
    return result;
}

void ModelContext::backgroundWriteArrived(quint64 number)
{
    if (!m_backgroundWrite || m_backgroundWrite->number != number)
        return; // taken already, by a save that could not wait
    finishBackgroundWrite(true);
    // Changes made meanwhile are saved as they would have been: by who asked, or by the autosave.
    if (m_saveAfterWrite) {
        auto waiting = takeSavesAfterWrite();
        saveInBackground([waiting = std::move(waiting)](bool saved, const StoreError& error) {
            for (const auto& waiter : waiting)
                waiter(saved, error);
        });
    } else if (hasChanges()) {
        scheduleAutosave();
    }
}

std::vector<ModelContext::SaveDone> ModelContext::takeSavesAfterWrite()
{
    m_saveAfterWrite = false;
    auto waiting = std::move(m_savesAfterWrite);
    m_savesAfterWrite.clear();
    return waiting;
}

void ModelContext::answerSavesAfterWrite(bool saved, const StoreError& error)
{
    for (const auto& waiter : takeSavesAfterWrite())
        waiter(saved, error);
}

void ModelContext::settleBackgroundWrite(const BackgroundWrite& write)
{
    std::unordered_set<Record*> settled;
    for (const auto& written : write.records) {
        Record* record = written.record;
        // A large value not set again since is the file's now.
        const auto& larges = record->entity().largeValues;
        for (std::size_t i = 0; i < larges.size(); ++i) {
            auto& value = larges[i].slot(*record);
            if (value.version == written.largeVersions[i])
                value.dirty = false;
        }
        if (m_changedDuringWrite.count(record) != 0) {
            // Changed again: still pending, and a rollback now goes back to what was written.
            auto& snapshot = m_snapshots[record];
            snapshot.attributes = written.values.attributes;
            snapshot.unreadDeferred = written.values.unreadDeferred;
            snapshot.toOne = written.values.toOne;
            continue;
        }
        record->m_pendingUpdate = false;
        m_snapshots.erase(record);
        settled.insert(record);
    }
    std::erase_if(m_updated, [&settled](Record* record) { return settled.count(record) != 0; });
    settleNewAndDeletedRows(write);
}

QString ModelContext::sentenceOfRefusal(StoreFailure failure) const
{
    if (failure == StoreFailure::readOnly)
        if (const auto why = m_store->whyNotWritten())
            return readOnlyStoreSentence(*why);
    return saveFailureSentence(failure);
}

void ModelContext::noteReadOnlyAtOpen()
{
    // Said from the start, before anything is typed: what is changed is kept, not saved.
    if (m_store->isReadOnly())
        m_saveFailure = StoreError { sentenceOfRefusal(StoreFailure::readOnly), StoreFailure::readOnly, {} };
}

void ModelContext::saveDidFail(const StoreError& failure, bool retry)
{
    m_saveFailure = failure;
    if (retry) {
        m_retryDelayMs = m_retryDelayMs == 0 ? m_firstRetryDelayMs : std::min(2 * m_retryDelayMs, m_longestRetryDelayMs);
        if (m_autosaveDelayMs > 0)
            m_autosaveTimer.start(m_retryDelayMs);
    } else {
        m_retryDelayMs = 0;
    }
    emit saveFailed(failure.message);
}

std::vector<UnwrittenChange> ModelContext::unwrittenChanges() const
{
    std::vector<std::pair<const Record*, StoreFailure>> units(m_refusedUnits.begin(), m_refusedUnits.end());
    std::sort(units.begin(), units.end(), [](const auto& a, const auto& b) {
        return std::pair(a.first->entity().type, a.first->m_storeKey) < std::pair(b.first->entity().type, b.first->m_storeKey);
    });
    std::vector<UnwrittenChange> changes;
    for (const auto& [unit, kind] : units)
        changes.push_back(UnwrittenChange { unit->entity().name, recordIdOf(*unit), kind });
    return changes;
}

void ModelContext::finishSave(const std::unordered_set<Record*>& skippedUnits,
                              const std::unordered_map<Record*, Record*>& units)
{
    const auto written = [&](Record* record) {
        if (skippedUnits.empty())
            return true;
        const auto unit = units.find(record);
        return unit == units.end() || skippedUnits.count(unit->second) == 0;
    };
    const auto settle = [&](std::vector<Record*>& pending, auto&& done) {
        std::vector<Record*> kept;
        for (Record* record : pending) {
            if (written(record)) {
                done(record);
                m_snapshots.erase(record);
            } else {
                kept.push_back(record);
            }
        }
        pending = std::move(kept);
    };
    const auto clean = [](Record* record) {
        for (const auto& large : record->entity().largeValues)
            large.slot(*record).dirty = false;
    };
    settle(m_inserted, [&](Record* record) {
        record->m_pendingInsert = false;
        clean(record);
    });
    settle(m_updated, [&](Record* record) {
        record->m_pendingUpdate = false;
        clean(record);
    });
    // The records whose rows are gone leave the context: marked by their context, so that
    // telling them from the others costs no lookup.
    bool anyGone = false;
    settle(m_deletedPending, [&](Record* record) {
        record->m_context = nullptr;
        anyGone = true;
    });
    if (!anyGone)
        return;
    // Callers may still hold the objects within this turn of the event loop: they go with one
    // deferred deletion, as one per record would cost more than the save's rows.
    auto* leaving = new QObject;
    for (auto& records : m_records) {
        auto keep = std::stable_partition(records.begin(), records.end(),
                                          [this](const std::unique_ptr<Record>& record) { return record->m_context == this; });
        for (auto it = keep; it != records.end(); ++it) {
            Record* record = it->release();
            record->m_pendingInsert = false;
            record->m_pendingUpdate = false;
            record->setParent(leaving);
        }
        records.erase(keep, records.end());
    }
    leaving->deleteLater();
}

void ModelContext::rollback()
{
    m_autosaveTimer.stop();
    // What the worker commits is in the file: only what it did not write is dropped.
    if (m_backgroundWrite)
        finishBackgroundWrite(false);
    if (hasChanges())
        discardPendingChanges();
    answerSavesAfterWrite(true, {});
}

void ModelContext::discardPendingChanges()
{
    for (const auto& [unit, kind] : m_refusedUnits)
        unit->m_unwritable = false;
    m_refusedUnits.clear();
    m_saveFailure.reset();
    m_retryDelayMs = 0;

    // 1. New records leave the context.
    for (auto& records : m_records) {
        auto keep = std::stable_partition(records.begin(), records.end(),
                                          [](const std::unique_ptr<Record>& record) { return !record->m_pendingInsert; });
        for (auto it = keep; it != records.end(); ++it) {
            Record* record = it->release();
            for (const auto& relationship : record->entity().toOne)
                relationship.setRaw(*record, nullptr);
            for (const auto& toMany : record->entity().toMany)
                toMany.clear(*record);
            record->m_context = nullptr;
            record->m_pendingInsert = false;
            record->m_deleted = true;
            record->deleteLater();
        }
        records.erase(keep, records.end());
    }
    // 2. Deleted records come back, 3. changed records take their stored values again.
    for (Record* record : m_deletedPending)
        if (record->m_context == this)
            record->m_deleted = false;
    std::vector<std::pair<Record*, QStringList>> restored;
    for (auto& [record, snapshot] : m_snapshots) {
        const auto& entity = record->entity();
        for (std::size_t i = 0; i < entity.attributes.size(); ++i)
            entity.attributes[i].load(*record, snapshot.attributes[i]);
        // Unread when the change began: read again from the file on use.
        for (const int unread : snapshot.unreadDeferred)
            entity.deferred[static_cast<std::size_t>(unread)].loaded(*record) = false;
        for (std::size_t i = 0; i < entity.toOne.size(); ++i)
            entity.toOne[i].setRaw(*record, snapshot.toOne[i]);
        for (const auto& large : entity.largeValues) {
            auto& value = large.slot(*record);
            if (value.dirty) {
                const quint64 version = value.version + 1;
                value = LargeValueSlot {};
                value.loaded = false;
                value.version = version;
            }
        }
        record->m_pendingUpdate = false;
        if (!snapshot.changedProperties.isEmpty())
            restored.emplace_back(record, snapshot.changedProperties);
    }
    m_inserted.clear();
    m_updated.clear();
    m_deletedPending.clear();
    m_snapshots.clear();
    rebuildToManyLists();

    for (const auto& [record, properties] : restored) {
        emit record->changed(properties);
        emit recordChanged(record, properties);
    }
    emit changesDiscarded();
}

void ModelContext::rebuildToManyLists()
{
    for (auto& records : m_records)
        for (auto& record : records)
            for (const auto& toMany : record->entity().toMany)
                toMany.clear(*record);
    for (auto& records : m_records)
        for (auto& record : records)
            for (const auto& relationship : record->entity().toOne)
                if (Record* target = relationship.get(*record))
                    relationship.addToInverse(*target, *record);
}

void ModelContext::setAutosaveDelay(int milliseconds)
{
    m_autosaveDelayMs = std::max(0, milliseconds);
    if (m_autosaveDelayMs == 0)
        m_autosaveTimer.stop();
}

void ModelContext::setRetryDelays(int firstMilliseconds, int longestMilliseconds)
{
    m_firstRetryDelayMs = std::max(1, firstMilliseconds);
    m_longestRetryDelayMs = std::max(m_firstRetryDelayMs, longestMilliseconds);
}

void ModelContext::scheduleAutosave()
{
    if (m_autosaveDelayMs <= 0 || m_saving)
        return;
    // While saves fail, new changes wait for the next retry instead of hammering the store.
    if (m_retryDelayMs > 0) {
        if (!m_autosaveTimer.isActive())
            m_autosaveTimer.start(m_retryDelayMs);
        return;
    }
    m_autosaveTimer.start(m_autosaveDelayMs);
}

} // namespace pellora
