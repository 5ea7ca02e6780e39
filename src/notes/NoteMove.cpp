/*
 * Moves a note under another one or to the top level and reports a refusal as a value. Both moves
 * start with movableNote(), which gives either the note or the reason it can't be moved.
 * moveNoteUnder() makes its own checks before it calls Note::move(), so an early refusal has
 * touched nothing.
 */
#include "notes/NoteMove.h"

#include "notes/NoteLookup.h"
#include "store/Note.h"

namespace pellora {

namespace {

MoveResult refused(const QString& problem)
{
    return {false, problem};
}

// `refusal` must not be null; it is written only when nullptr is returned.
Note* movableNote(const ModelContext& context, const QString& noteId, MoveResult* refusal)
{
    Note* note = findNote(context, noteId);
    if (note == nullptr || note->isSoftDeleted()) {
        *refusal = refused(QStringLiteral("This note was deleted, so it can't be moved."));
        return nullptr;
    }
    return note;
}

} // namespace

MoveResult moveNoteUnder(ModelContext& context, const QString& noteId, const QString& newParentId)
{
    MoveResult refusal;
    Note* note = movableNote(context, noteId, &refusal);
    if (note == nullptr)
        return refusal;
    Note* parent = findNote(context, newParentId);
    if (parent == nullptr || parent->isSoftDeleted())
        return refused(QStringLiteral("The note you chose was deleted. Nothing was moved."));
    // If B lies under A, moving A under B would leave each above the other, and a walk up the
    // parents would never end.
    if (note->isSelfOrDescendant(parent))
        return refused(QStringLiteral("A note can't go under itself or one of its own sub-notes. Nothing was moved."));
    if (!note->move(parent))
        return refused(QStringLiteral("The note could not be moved there. Nothing was moved."));
    return {true, {}};
}

MoveResult moveNoteToTopLevel(ModelContext& context, const QString& noteId)
{
    MoveResult refusal;
    Note* note = movableNote(context, noteId, &refusal);
    if (note == nullptr)
        return refusal;
    // A note without a parent skips the move but is still reported as moved.
    if (note->parentNote() != nullptr)
        note->move(nullptr);
    return {true, {}};
}

} // namespace pellora
