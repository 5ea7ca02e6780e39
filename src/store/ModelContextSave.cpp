// ModelContext: saving the pending changes unit by unit, what a refusal leaves, and the autosave
// with its retries.
#include "store/ModelContext.h"

#include "store/ModelContextInternals.h"
#include "store/PlaceFromTheTop.h"
#include "store/SqliteStore.h"
#include "store/StoreLog.h"

#include <unordered_set>

namespace pellora {

using model_context::recordIdOf;
using model_context::slot;

namespace {

// True when the relationship's target owns the record: deleting the target deletes it.
bool ownsMembers(const StoreEntityDescriptions& schema, const ToOneDescription& relationship)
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

} // namespace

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
    releaseRecordsThatLeft();
}

void ModelContext::releaseRecordsThatLeft()
{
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

void ModelContext::settleLargeValues(Record& record, const std::vector<quint64>& writtenVersions)
{
    // A large value not set again since it was written is the file's now.
    const auto& larges = record.entity().largeValues;
    for (std::size_t i = 0; i < larges.size(); ++i) {
        auto& value = larges[i].slot(record);
        if (value.version == writtenVersions[i])
            value.dirty = false;
    }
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
