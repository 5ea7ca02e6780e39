/*
 * Puts a finished note and its chunks into the context, then saves and reports the result as a
 * sentence or none.
 */
#include "speech/voice/VoiceNoteStoring.h"

#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/OwnRecordSave.h"
#include "store/chunking/ChunkingService.h"

namespace pellora {

std::optional<QString> storeVoiceNote(ModelContext& context, std::unique_ptr<Note> note)
{
    // Ownership passes to the context here; the returned pointer serves the chunking and the save.
    Note* stored = context.insert(std::move(note));
    ChunkingService::rechunk(*stored, context);
    const OwnRecordSave saved = saveOwnRecord(context, *stored);
    if (saved.written)
        return std::nullopt;
    return saved.failure ? saved.failure->message : QString();
}

} // namespace pellora
