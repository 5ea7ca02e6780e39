#include "chat/StoreNoteRetrieval.h"

#include "store/retrieval/RankedRetrieval.h"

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

void StoreNoteRetrieval::warmUp()
{
    m_index.warmUp();
}

} // namespace pellora
