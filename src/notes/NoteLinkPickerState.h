#pragma once

#include "notes/NoteChoiceRow.h"

#include <QString>

#include <optional>
#include <vector>

namespace pellora {

class ModelContext;
class Note;

// What the sheet for choosing the note to link to shows, without widgets. The notes come afresh
// from the store for every question (those outside Deleted Notes, newest edit first), so the list
// follows changes made while the sheet is open.
class NoteLinkPickerState {
public:
    NoteLinkPickerState(ModelContext& context, QString currentNoteID);

    const QString& currentNoteID() const { return m_currentNoteID; }
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& searchText) { m_searchText = searchText; }

    // The notes without the current one and without blank notes; for a non-empty search text the
    // notes search filter keeps those that match, in order (a text of only spaces keeps them all).
    std::vector<Note*> candidates() const;
    // One row per candidate: the display title ("Untitled Note" when empty) on up to two lines,
    // and the preview on one line when there is one.
    std::vector<NoteChoiceRow> rows() const;

    static QString navigationTitle() { return QStringLiteral("Link to a Note"); }
    static QString searchPrompt() { return QStringLiteral("Search notes"); }
    static QString emptyTitle() { return QStringLiteral("No Notes to Link"); }
    static QString emptySymbol() { return QStringLiteral("link"); }
    // Said under emptyTitle() when there is no candidate: depends on whether a search is typed.
    QString emptyDescription() const;

    // The id to link to for a chosen row; none, with why in `problem`, when that note has since
    // gone or moved to Deleted Notes.
    std::optional<QString> choose(const NoteChoiceRow& row, QString* problem = nullptr) const;

    static NoteChoiceRow candidateRow(const Note& note);

private:
    ModelContext& m_context;
    QString m_currentNoteID;
    QString m_searchText;
};

} // namespace pellora
