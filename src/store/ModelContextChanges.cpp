// ModelContext: pending changes, as records are inserted, changed and deleted, and their discarding.
#include "store/ModelContext.h"

#include "store/ModelContextInternals.h"
#include "store/StoreLog.h"

#include <unordered_set>

namespace pellora {

using model_context::slot;

// Tracks how the records in memory differ from the last save, so that the difference can be
// written or taken back. Inserted, changed and deleted records go on three pending lists, and the
// first change to a stored record also copies its values into m_snapshots. A change to a value
// needs recordWillChange before it and recordDidChange after it. The to-one links are the source
// and the to-many lists are derived from them, so discarding restores the links and rebuilds the
// lists. Inserting, deleting and discarding emit their signals only after links and lists have
// been settled.
void ModelContext::insertRecord(std::unique_ptr<Record> owned)
{
    Record& record = *owned;
    const auto& entity = record.entity();
    const auto type = slot(entity.type);
    record.m_context = this;
    // The key is given now and not at the save, so that toOneKeys can name this record in other
    // rows written by the same save. Discarding the record does not hand the key back, which can
    // leave a gap.
    record.m_storeKey = m_nextKey[type]++;
    record.m_pendingInsert = true;
    record.m_deleted = false;
    m_records[type].push_back(std::move(owned));
    m_inserted.push_back(&record);

    for (const auto& relationship : entity.toOne) {
        Record* target = relationship.get(record);
        if (target == nullptr)
            continue;
        // toOneKeys would otherwise write the key of a record that this context does not hold or
        // is about to remove. Only the raw link is cut, as this record has not yet been added to
        // the target's list.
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
        // There is no row to read a large value from, so what the new record holds counts as
        // complete even when it is empty. Only a value that is there is marked for writing.
        value.loaded = true;
        value.dirty = value.value.has_value();
    }

    emit recordInserted(&record);
    for (const auto& relationship : entity.toOne)
        if (Record* target = relationship.get(record))
            relationshipDidChange(*target, relationship.inverse);
    scheduleAutosave();
}

// The visited set is shared by all roots of one deletion, so a record reached twice is appended
// once. With roots A and B, where B lies below A, the call for A appends both and the call for B
// adds nothing.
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

// Works in passes: collect, snapshot and mark, cut the links, repair the lists, then signal. The
// objects stay in m_records until a save has removed their rows or a rollback brings them back.
// Roots that are null, of another context or already deleted are skipped.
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
        // This must come before the links are cut below: ownerInUnit and deletionOrder read the
        // stored owner from the snapshot, and a rollback restores the links from it.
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
    // Holds positions in lists and not pointers, since the vector may move its entries as it
    // grows.
    std::unordered_map<Record*, std::vector<std::size_t>> listsOfTarget;
    // When a list loses 3 of its 5 members, the first call adds an entry with onlyMember and the
    // next two set manyMembers. The list is then cleared and given back its 2 survivors.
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
            // Collected into a vector of its own, because cutting a member's link may alter the
            // list being walked.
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
            // Survivors are told apart by m_deleted, which is why every doomed record was marked
            // before any list is touched.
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
        // A target that is deleted too gets no change signal for its list; its recordDeleted is
        // enough.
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
    // Comes before the early return, so that new records and those with a snapshot are also noted
    // as touched while the worker writes.
    if (m_backgroundWrite)
        m_changedDuringWrite.insert(&record);
    // Only the first change takes a snapshot, so it keeps the last saved values however many
    // changes follow. A new record needs none, because discarding removes it altogether.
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
            // The empty placeholder keeps the snapshot's positions in step with entity.attributes,
            // which discardPendingChanges relies on when it loads by index.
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
        // Relies on recordWillChange having run: without it, this lookup would create a snapshot
        // with no attributes, and discarding would index past its end.
        auto& changed = m_snapshots[&record].changedProperties;
        if (!changed.contains(property))
            changed.append(property);
        // Two changes to one title list the property once and the record once in m_updated, yet
        // emit the signals twice.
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

// The owner is not marked as pending, since a link is stored in the member's row and the owner's
// row stays the same.
void ModelContext::relationshipDidChange(Record& owner, const QString& property)
{
    const QStringList properties { property };
    emit owner.changed(properties);
    emit recordChanged(&owner, properties);
}

bool ModelContext::hasChanges() const
{
    // A snapshot by itself does not count, as recordWillChange takes it before any change has been
    // made.
    return !m_inserted.empty() || !m_updated.empty() || !m_deletedPending.empty();
}

void ModelContext::rollback()
{
    m_autosaveTimer.stop();
    // What the worker commits is in the file: only what it did not write is dropped.
    if (m_backgroundWrite)
        finishBackgroundWrite(false);
    if (hasChanges())
        discardPendingChanges();
    // Saves that were waiting behind the worker's write must still get their answer; nothing is
    // left pending for them to write.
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
        // Stable, so that the records that stay keep their order.
        auto keep = std::stable_partition(records.begin(), records.end(),
                                          [](const std::unique_ptr<Record>& record) { return !record->m_pendingInsert; });
        for (auto it = keep; it != records.end(); ++it) {
            // Ownership passes from the unique_ptr to deleteLater, so callers still holding the
            // pointer in this turn of the event loop do not find it freed.
            Record* record = it->release();
            for (const auto& relationship : record->entity().toOne)
                relationship.setRaw(*record, nullptr);
            for (const auto& toMany : record->entity().toMany)
                toMany.clear(*record);
            // Also tells the next step to leave this record alone if it was inserted and then
            // deleted before a save, and so stands in m_deletedPending too.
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
    // Copied out because m_snapshots is cleared before the signals go out, when every record and
    // list is in its final state.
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
                // The count goes on, from 4 to 5 for example, instead of starting over, because
                // settleLargeValues recognises a written value by its version alone.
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

// All lists are emptied before the first is filled, since a link may point to a record of any
// type, visited earlier or later. Members come out in the order of m_records, which may differ
// from the order the list had before.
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

} // namespace pellora
