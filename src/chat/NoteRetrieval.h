#pragma once

#include "store/SearchResult.h"

#include <QList>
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

    // Prepares whatever makes the first question fast, without holding up the GUI thread.
    virtual void warmUp() {}
};

} // namespace pellora
