// The rows a write on the store's worker adds and removes (ModelContext's background write): a
// note's passages cut anew are thousands of new rows and as many gone, whose write grows with the
// note's size and so is the worker's, as a large body's is.
#include "store/ModelContext.h"
#include "store/ModelContextInternals.h"
#include "store/SqliteStore.h"

#include <QObject>

#include <algorithm>
#include <unordered_set>
#include <variant>

namespace pellora {

using model_context::valueBytes;

qint64 ModelContext::addNewAndDeletedRows(BackgroundWrite& write, std::vector<SqliteStore::WriteStep>& steps)
{
    // In the ordinary save's order: insertions after the updates, deletions last (a tree's rows
    // from the bottom up).
    qint64 bytes = 0;
    for (Record* record : m_inserted) {
        if (record->m_deleted)
            continue; // new and deleted: no row to write, it leaves with the deletions
        steps.push_back(m_store->insertStep(*record, toOneKeys(*record)));
        bytes += valueBytes(steps.back());
        BackgroundWrite::Written written { record, snapshotOf(*record), {} };
        const auto& larges = record->entity().largeValues;
        for (int i = 0; i < static_cast<int>(larges.size()); ++i) {
            const auto& value = larges[static_cast<std::size_t>(i)].slot(*record);
            written.largeVersions.push_back(value.version);
            if (value.value) {
                steps.push_back(m_store->largeValueStep(*record, i, value.value));
                bytes += valueBytes(steps.back());
            }
        }
        write.inserted.push_back(std::move(written));
    }
    for (Record* record : deletionOrder()) {
        if (!record->m_pendingInsert)
            steps.push_back(m_store->deleteStep(*record));
        write.deleted.push_back(record);
    }
    return bytes;
}

void ModelContext::settleNewAndDeletedRows(const BackgroundWrite& write)
{
    if (write.inserted.empty() && write.deleted.empty())
        return;
    std::unordered_set<Record*> settled;
    for (const auto& written : write.inserted) {
        Record* record = written.record;
        settleLargeValues(*record, written.largeVersions);
        record->m_pendingInsert = false;
        settled.insert(record);
        if (m_changedDuringWrite.count(record) == 0)
            continue;
        // Changed or deleted meanwhile: its row is in the file now, so that change is an update
        // (or a deletion) of it, which a rollback takes back to what was written.
        auto& snapshot = m_snapshots[record];
        snapshot.attributes = written.values.attributes;
        snapshot.unreadDeferred = written.values.unreadDeferred;
        snapshot.toOne = written.values.toOne;
        for (const auto& attribute : record->entity().attributes)
            if (!snapshot.changedProperties.contains(attribute.name))
                snapshot.changedProperties.append(attribute.name);
        if (!record->m_deleted && !record->m_pendingUpdate) {
            record->m_pendingUpdate = true;
            m_updated.push_back(record);
        }
        const auto& larges = record->entity().largeValues;
        for (std::size_t i = 0; i < larges.size(); ++i) {
            auto& value = larges[i].slot(*record);
            if (value.version != written.largeVersions[i])
                value.dirty = true;
        }
    }
    std::erase_if(m_inserted, [&settled](Record* record) { return settled.count(record) != 0; });

    // The deleted records leave the context, as after an ordinary save: marked by their context,
    // and gone with one deferred deletion once callers are done with them this turn.
    const std::unordered_set<Record*> gone(write.deleted.begin(), write.deleted.end());
    for (Record* record : write.deleted) {
        record->m_context = nullptr;
        m_snapshots.erase(record);
    }
    const auto isGone = [&gone](Record* record) { return gone.count(record) != 0; };
    std::erase_if(m_deletedPending, isGone);
    std::erase_if(m_inserted, isGone);
    std::erase_if(m_updated, isGone);
    if (write.deleted.empty())
        return;
    releaseRecordsThatLeft();
}

} // namespace pellora
