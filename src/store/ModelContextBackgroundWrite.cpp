// ModelContext: handing a save of large changed values to the store's worker, and taking its
// outcome back.
#include "store/ModelContext.h"

#include "base/FutureDelivery.h"
#include "store/ModelContextInternals.h"
#include "store/SqliteStore.h"
#include "store/StoreLog.h"

#include <unordered_set>

namespace pellora {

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
    const auto count = [&bytes](const SqliteStore::WriteStep& step) { bytes += model_context::valueBytes(step); };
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
        settleLargeValues(*record, written.largeVersions);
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

} // namespace pellora
