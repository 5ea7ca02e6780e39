#pragma once

#include "notes/NoteChoiceRow.h"
#include "notes/NoteMove.h"

#include <QString>

#include <vector>

namespace pellora {

class ModelContext;
class Note;

// What the sheet for moving a note under another shows and does, without widgets. It keeps the
// moved note's id and reads the store afresh for every question, so the rows follow changes made
// while it is open and a choice is checked against the store as it is when the user makes it.
class MoveToNoteSheetState {
public:
    MoveToNoteSheetState(ModelContext& context, QString noteId);

    // The possible new parents: the notes outside Deleted Notes that have no parent, most recently
    // edited first. Only top-level notes, so no candidate can lie below the moved note.
    static std::vector<Note*> allNotes(const ModelContext& context);

    const QString& noteId() const { return m_noteId; }
    // The moved note; nullptr once it is gone from the store.
    Note* note() const;

    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& searchText) { m_searchText = searchText; }

    // allNotes without the moved note and anything below it, then, for a non-empty search text
    // (not trimmed), those whose display title or body text contains it, ignoring case.
    std::vector<Note*> candidates() const;

    // "No Parent (Top Level)" is offered only for a note that has a parent.
    bool offersTopLevel() const;
    // Move "<display title>".
    QString navigationTitle() const;
    static QString searchPrompt() { return QStringLiteral("Search notes..."); }

    // In order: "No Parent (Top Level)" when offered, the "Move under" header, one row per
    // candidate, or "No notes available" when there is none.
    std::vector<NoteChoiceRow> rows() const;

    // Carries a chosen row out: the top-level row, or a candidate that is still a candidate now.
    // Refused, with why, when the store changed meanwhile so that the move no longer fits.
    MoveResult choose(const NoteChoiceRow& row);

    // The row a candidate gets (colour bar, title, one line of preview, the sub-note count).
    static NoteChoiceRow candidateRow(const Note& candidate);
    // "1 sub-note", "3 sub-notes"; empty for none.
    static QString subNoteCountText(int activeChildCount);

private:
    std::vector<Note*> eligible(const Note& moved) const;

    ModelContext& m_context;
    QString m_noteId;
    QString m_searchText;
};

} // namespace pellora
