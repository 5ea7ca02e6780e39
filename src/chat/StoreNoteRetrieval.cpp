#include "chat/StoreNoteRetrieval.h"

#include "base/FreeHeapPages.h"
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
    // The warm-up's passing copies (the texts read ahead, their forms) were made and freed on
    // workers, whose heaps would keep that memory resident.
    m_index.warmUp(releaseFreeHeapPages);
}

} // namespace pellora
