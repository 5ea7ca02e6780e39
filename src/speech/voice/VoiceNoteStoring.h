#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace pellora {

class ModelContext;
class Note;

// Stores a finished voice note: inserts it, cuts its chunks and saves. A note the store cannot
// write yet stays in the context (listed like any other) and reaches the file with the store's
// retry; its sentence, which says so, is returned for the dialogue to say. None once the note is
// in the file, also when other records' changes were refused.
std::optional<QString> storeVoiceNote(ModelContext& context, std::unique_ptr<Note> note);

} // namespace pellora
