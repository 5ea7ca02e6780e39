#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace pellora {

class ModelContext;
class Note;

// Stores a finished voice note: inserts it, cuts its chunks and saves. When the save leaves the
// note unwritten, the note and its chunks leave the context again, so no half-kept note stays
// pending behind the user's back; the failure's sentence is returned for the window to show.
// None when the note is in the store.
std::optional<QString> storeVoiceNote(ModelContext& context, std::unique_ptr<Note> note);

} // namespace pellora
