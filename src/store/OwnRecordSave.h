#pragma once

#include "store/StoreError.h"

#include <optional>

namespace pellora {

class ModelContext;
class Record;

// What one save did for the record a caller made or changed itself (a new note, a note with a
// line added). Other records' changes the store refuses do not make the caller's own change a
// failure: only the record's own unit decides.
struct OwnRecordSave {
    // The record's change, with what it owns, is in the file.
    bool written = false;
    // Why the save left changes pending (the record's own or others'); none when it wrote all.
    std::optional<StoreError> failure;
};

// Saves the context and reports on `record`, a unit's root (a note). A change that is not written
// stays pending: the store tries it again with its retries and later saves, and failure's
// sentence says so; callers keep it rather than take it back.
OwnRecordSave saveOwnRecord(ModelContext& context, const Record& record);

} // namespace pellora
