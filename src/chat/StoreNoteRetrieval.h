#pragma once

#include "chat/NoteRetrieval.h"
#include "store/retrieval/RetrievalIndex.h"

namespace pellora {

class ModelContext;

// The chat's retrieval over the store: ranked keyword retrieval with the store's precomputed
// chunk features, kept current as the notes change.
class StoreNoteRetrieval : public NoteRetrieval {
public:
    explicit StoreNoteRetrieval(ModelContext& context);

    QList<SearchResult> rankedRetrieval(const QString& query, const std::vector<Note*>& notes,
                                        qsizetype limit) override;
    // Takes the index's entries of the notes here (the notes changed since the last question are
    // read again, the others shared as they are), assembles and scores the snapshot on the
    // shared thread pool and reads the hits' passages back here. The future is cancelled when
    // the index goes first.
    QFuture<QList<SearchResult>> rankOnWorker(const QString& query, const std::vector<Note*>& notes,
                                              qsizetype limit) override;
    // Builds the index of every note on a worker, so the first question does not pay for it.
    void warmUp() override;

    const RetrievalIndex& index() const { return m_index; }

private:
    RetrievalIndex m_index;
};

} // namespace pellora
