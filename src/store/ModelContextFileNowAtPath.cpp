// ModelContext: saving into the file now at the store's path after the one opened was replaced,
// removed or written over.
#include "store/ModelContext.h"

#include "store/ModelContextInternals.h"
#include "store/Note.h"
#include "store/SqliteStore.h"
#include "store/StoreLog.h"

namespace pellora {

using model_context::recordIdOf;
using model_context::slot;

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

} // namespace pellora
