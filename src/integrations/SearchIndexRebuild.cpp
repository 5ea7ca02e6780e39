/*
 * Takes one rebuild through three steps: start() gathers the notes' texts, a worker job plans the
 * passages, and a queued call carries the plan back to finishRebuild(). m_running is set for the
 * whole span and cleared in end(), which the refused and the completed path share. A stop set by
 * the destructor skips end().
 */
#include "integrations/SearchIndexRebuild.h"

#include "integrations/LibraryActions.h"
#include "integrations/ProgressRelay.h"
#include "store/ModelContext.h"
#include "store/chunking/ChunkIndexPlan.h"

#include <QMetaObject>
#include <QPointer>

namespace pellora {

SearchIndexRebuild::SearchIndexRebuild(QObject* parent)
    : QObject(parent)
{
}

SearchIndexRebuild::~SearchIndexRebuild()
{
    // The worker's job looks at this between notes, so joining it (m_worker) is short.
    m_stopping->store(true);
}

void SearchIndexRebuild::setProgress(double progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    emit progressChanged();
}

void SearchIndexRebuild::reportProgress(double share)
{
    // A report that arrives after end() is dropped, so progress stays 0 while nothing runs.
    if (m_running)
        setProgress(share);
}

void SearchIndexRebuild::end(const SettingsResult& result)
{
    // Cleared before the signals, so a slot on finished() can call start() again.
    m_running = false;
    setProgress(0);
    emit isRunningChanged();
    emit finished(result);
}

bool SearchIndexRebuild::start(ModelContext& context)
{
    if (m_running)
        return false;
    m_running = true;
    emit isRunningChanged();
    setProgress(0);
    // A refusal still returns true, and finished() is emitted before start() returns, so listeners
    // must be connected beforehand.
    if (std::optional<SettingsResult> refused = LibraryActions::beginRebuild(context)) {
        end(*refused);
        return true;
    }
    auto notes = std::make_shared<const std::vector<NoteTextSnapshot>>(chunkIndexInput(context));
    QPointer<SearchIndexRebuild> self(this);
    QPointer<ModelContext> store(&context);
    m_worker.post([self, store, notes, stopping = m_stopping] {
        ProgressRelay<SearchIndexRebuild> relay(self);
        auto plan = std::make_shared<std::optional<std::vector<NotePassagesPlan>>>(planChunkIndex(
            *notes,
            [&relay](qsizetype done, qsizetype total) {
                // With 3 of 12 notes done this reports 0.25.
                relay.report(static_cast<double>(done) / static_cast<double>(total));
            },
            stopping.get()));
        if (stopping->load() || !*plan)
            return;
        // Either object may go while this call is queued, so both pointers are checked again
        // inside it.
        QMetaObject::invokeMethod(self, [self, store, plan] {
            if (!self)
                return;
            if (!store) {
                self->end({ true, QStringLiteral("Couldn't Rebuild Index"),
                            QStringLiteral("Your notes couldn't be reached, so the search index was left as it was.") });
                return;
            }
            self->end(LibraryActions::finishRebuild(*store, **plan));
        }, Qt::QueuedConnection);
    });
    return true;
}

} // namespace pellora
