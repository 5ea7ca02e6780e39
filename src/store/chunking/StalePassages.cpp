#include "store/chunking/StalePassages.h"

#include "store/Chunk.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/chunking/PassageRenewal.h"

#include <algorithm>

namespace pellora {

namespace {

// Looks only as far as the first character that is not white space.
bool hasText(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return !c.isSpace(); });
}

bool hasStalePassages(const Note& note)
{
    qint64 newestPassage = 0;
    bool anyPassage = false;
    for (const Chunk* chunk : note.chunks()) {
        if (chunk->isDeleted() || chunk->photoAttachment() != nullptr)
            continue;
        anyPassage = true;
        newestPassage = std::max(newestPassage, chunk->createdAt().toMSecsSinceEpoch());
    }
    if (!anyPassage)
        return hasText(note.bodyText());
    return newestPassage < note.updatedAt().toMSecsSinceEpoch();
}

} // namespace

std::vector<Note*> notesWithStalePassages(const ModelContext& context)
{
    return context.fetch<Note>([](const Note& note) { return hasStalePassages(note); });
}

qsizetype renewStalePassages(ModelContext& context)
{
    // A store that cannot be saved now (read only) would hold them as changes the user never made.
    if (context.saveFailure())
        return 0;
    const std::vector<Note*> stale = notesWithStalePassages(context);
    for (Note* note : stale)
        renewPassagesInBackground(*note, context);
    return qsizetype(stale.size());
}

} // namespace pellora
