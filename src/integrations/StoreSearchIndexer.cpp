/*
 * Hands the store's notes and the indexing switch to the search index, at once, through its
 * background pass or when it is first read. A save restarts a single-shot timer, so a burst of
 * saves ends in one background pass.
 */
#include "integrations/StoreSearchIndexer.h"

#include "integrations/NoteEntity.h"
#include "integrations/NoteSearchIndex.h"
#include "store/ModelContext.h"

#include <QPointer>

namespace pellora {

StoreSearchIndexer::StoreSearchIndexer(ModelContext& context, NoteSearchIndex& index, const Settings& settings,
                                       int afterSaveMs, QObject* parent)
    : QObject(parent), m_context(context), m_index(index), m_settings(settings)
{
    m_afterSave.setSingleShot(true);
    m_afterSave.setInterval(afterSaveMs);
    connect(&m_afterSave, &QTimer::timeout, this, [this] {
        // Asked again here, as the answer may have changed since the save started the timer.
        if (!m_followsSaves || m_followsSaves())
            reindexInBackground();
    });
    connect(&m_context, &ModelContext::didSave, this, [this] {
        if (!m_followsSaves || m_followsSaves())
            m_afterSave.start();
    });
}

void StoreSearchIndexer::reindexWhenFirstRead()
{
    // The index keeps this callback for later, when this object may be gone.
    m_index.fillWhenFirstRead([self = QPointer<StoreSearchIndexer>(this)] {
        if (self)
            self->reindexNow();
    });
}

void StoreSearchIndexer::reindexNow()
{
    m_index.reindexAll(NoteEntityQuery::fetchNotes(m_context), isSpotlightIndexingEnabled(m_settings));
}

void StoreSearchIndexer::reindexInBackground()
{
    m_index.reindexInBackground(NoteEntityQuery::fetchNotes(m_context), isSpotlightIndexingEnabled(m_settings));
}

} // namespace pellora
