#include "chat/StoreNoteRetrieval.h"

#include "base/FreeHeapPages.h"
#include "base/FutureDelivery.h"
#include "base/PoolWork.h"
#include "store/Note.h"
#include "store/retrieval/RankedRetrieval.h"

#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <memory>

namespace pellora {

StoreNoteRetrieval::StoreNoteRetrieval(ModelContext& context)
    : m_index(context)
{
}

QList<SearchResult> StoreNoteRetrieval::rankedRetrieval(const QString& query, const std::vector<Note*>& notes,
                                                        qsizetype limit)
{
    return pellora::rankedRetrieval(query, notes, limit, m_index);
}

QFuture<QList<SearchResult>> StoreNoteRetrieval::rankOnWorker(const QString& query, const std::vector<Note*>& notes,
                                                              qsizetype limit)
{
    // The snapshot is a frozen value: the store may change while the worker scores it.
    QFuture<QList<SearchResult>> ranked =
        runOnPool(*QThreadPool::globalInstance(), [snapshot = m_index.snapshot(notes), query, limit] {
            return rankSnapshot(snapshot, query, limit);
        });
    QList<QPointer<Note>> asked;
    asked.reserve(qsizetype(notes.size()));
    for (Note* note : notes)
        asked.append(note);
    auto promise = std::make_shared<QPromise<QList<SearchResult>>>();
    promise->start();
    // Back on the records' thread, the only one that may read the chunks' texts.
    whenFinished(&m_index, ranked, [promise, asked](const QFuture<QList<SearchResult>>& scored) {
        QList<SearchResult> results = scored.resultCount() > 0 ? scored.result() : QList<SearchResult>{};
        std::vector<Note*> live;
        live.reserve(size_t(asked.size()));
        for (const QPointer<Note>& note : asked) {
            if (note)
                live.push_back(note.data());
        }
        fillPassageTextsDroppingGone(results, live);
        promise->addResult(std::move(results));
        promise->finish();
    });
    return promise->future();
}

void StoreNoteRetrieval::warmUp()
{
    // The warm-up's passing copies (the texts read ahead, their forms) were made and freed on
    // workers, whose heaps would keep that memory resident.
    m_index.warmUp(releaseFreeHeapPages);
}

} // namespace pellora
