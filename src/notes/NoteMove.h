#pragma once

#include <QString>

namespace pellora {

class ModelContext;

// What a move did: moved, or refused with a sentence for the user. A refused move changes nothing.
struct MoveResult {
    bool moved = false;
    QString problem;

    explicit operator bool() const { return moved; }
};

// Puts the note under `newParentId`: the note takes the parent's colour and tags and its updatedAt
// becomes now (Note::move). Both notes are looked up afresh, so a note deleted or moved since the
// caller listed it is caught: refused when either is gone or in Deleted Notes, and when the parent
// is the note itself or lies below it (that would make a cycle). Nothing is saved here; the
// change is written with the context's next save, like any edit.
MoveResult moveNoteUnder(ModelContext& context, const QString& noteId, const QString& newParentId);

// Takes the note out from under its parent; it keeps its colour and tags and its updatedAt
// becomes now. A note already at the top level is left as it is. Not saved here either.
MoveResult moveNoteToTopLevel(ModelContext& context, const QString& noteId);

} // namespace pellora
