#pragma once

#include "store/SearchResult.h"

#include <QFuture>
#include <QList>
#include <QPromise>
#include <QString>

#include <vector>

namespace pellora {

class Note;

// The ranked keyword retrieval over the notes, as the chat asks it for the passages that answer
// a question. An interface so that the chat can be exercised without a store.
class NoteRetrieval {
public:
    virtual ~NoteRetrieval() = default;

    // At most `limit` hits among the chunks of `notes`, best first; never fails, changes nothing.
    virtual QList<SearchResult> rankedRetrieval(const QString& query, const std::vector<Note*>& notes,
                                                qsizetype limit) = 0;

    // The same hits, with the scoring done on a worker where the retrieval can: called on the
    // records' thread, the future finishes there too, so the window keeps painting meanwhile. A
    // note deleted or re-chunked before the scoring ends takes its hits along. The default ranks
    // at once and gives a finished future.
    virtual QFuture<QList<SearchResult>> rankOnWorker(const QString& query, const std::vector<Note*>& notes,
                                                      qsizetype limit)
    {
        QPromise<QList<SearchResult>> promise;
        promise.start();
        promise.addResult(rankedRetrieval(query, notes, limit));
        promise.finish();
        return promise.future();
    }

    // Prepares whatever makes the first question fast, without holding up the GUI thread.
    virtual void warmUp() {}
};

} // namespace pellora
