#include "speech/voice/VoiceNoteStoring.h"

#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/StoreError.h"
#include "store/chunking/ChunkingService.h"

namespace pellora {

std::optional<QString> storeVoiceNote(ModelContext& context, std::unique_ptr<Note> note)
{
    Note* stored = context.insert(std::move(note));
    ChunkingService::rechunk(*stored, context);
    StoreError error;
    if (context.save(&error))
        return std::nullopt;
    // A save refused for other records may still have written this note; only an unwritten one goes.
    if (stored->hasPendingInsert())
        context.deleteRecord(stored);
    return error.message;
}

} // namespace pellora
