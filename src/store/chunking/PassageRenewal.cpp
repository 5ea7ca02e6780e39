#include "store/chunking/PassageRenewal.h"

#include "base/FutureDelivery.h"
#include "base/PoolWork.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/chunking/ChunkingService.h"

#include <QPointer>

namespace pellora {

namespace {

// The note's text is still the very string that was cut: a copy keeps its buffer alive, so an
// equal address means no writer replaced it (cheap, unlike comparing megabytes).
bool isSameString(const QString& now, const QString& cut)
{
    return now.size() == cut.size() && now.constData() == cut.constData();
}

} // namespace

void renewPassagesInBackground(Note& note, ModelContext& context, std::function<void()> renewed)
{
    const QString text = note.bodyText();
    QPointer<ModelContext> store(&context);
    // The watcher is the note's: a note gone takes the delivery with it.
    whenFinished(&note, runOnPool(*QThreadPool::globalInstance(), [text] { return ChunkingService::notePassages(text); }),
                 [target = &note, store, text, renewed = std::move(renewed)](
                     const QFuture<QList<ChunkingService::ChunkData>>& cut) {
                     if (!store || target->isDeleted() || target->modelContext() != store.data()
                         || !cut.isResultReadyAt(0))
                         return;
                     if (!isSameString(target->bodyText(), text)) {
                         renewPassagesInBackground(*target, *store, renewed);
                         return;
                     }
                     ChunkingService::replaceTextChunks(*target, *store, cut.result());
                     if (renewed)
                         renewed();
                 });
}

} // namespace pellora
