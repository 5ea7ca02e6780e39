#include "chat/StoreNoteRetrieval.h"

#include "base/FreeHeapPages.h"
#include "base/FutureDelivery.h"
#include "base/PoolWork.h"
#include "store/Note.h"
#include "store/retrieval/RankedRetrieval.h"

#include <QPointer>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>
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

namespace {

// A question's hits as the worker ranked them, with the notes they came from.
struct RankedHits {
    QList<SearchResult> results;
    std::vector<QPointer<const Note>> notes; // one per result; read on the records' thread only
};

} // namespace

QFuture<QList<SearchResult>> StoreNoteRetrieval::rankOnWorker(const QString& query, const std::vector<Note*>& notes,
                                                              qsizetype limit)
{
    // The parts are a frozen value: the store may change while the worker assembles and scores
    // them.
    QFuture<RankedHits> ranked = runOnPool(
        *QThreadPool::globalInstance(), [parts = m_index.snapshotParts(notes), query, limit] {
            const RetrievalSnapshot snapshot = parts.assemble();
            RankedHits hits;
            hits.results = rankSnapshot(snapshot, query, limit);
            for (const SearchResult& result : std::as_const(hits.results)) {
                const auto entry = std::find_if(snapshot.notes.begin(), snapshot.notes.end(), [&](const auto& note) {
                    return note->features->noteId == result.noteId;
                });
                hits.notes.push_back(entry != snapshot.notes.end() ? (*entry)->note : QPointer<const Note>());
            }
            return hits;
        });
    auto promise = std::make_shared<QPromise<QList<SearchResult>>>();
    promise->start();
    // Back on the records' thread, the only one that may read the chunks' texts: only the hits'
    // notes are looked at, a note deleted meanwhile taking its hits along.
    whenFinished(&m_index, ranked, [promise](const QFuture<RankedHits>& scored) {
        RankedHits hits = scored.resultCount() > 0 ? scored.result() : RankedHits{};
        std::vector<const Note*> live;
        for (const QPointer<const Note>& note : hits.notes) {
            if (note && !note->isDeleted())
                live.push_back(note.data());
        }
        fillPassageTextsDroppingGone(hits.results, live);
        promise->addResult(std::move(hits.results));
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
