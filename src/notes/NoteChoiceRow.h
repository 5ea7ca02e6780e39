#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace pellora {

// One row of a sheet in which the user picks a note: what it says and whether it can be chosen.
// The sheets build these from the store; their views only draw them.
struct NoteChoiceRow {
    enum class Kind {
        note,          // a note to choose (noteId)
        topLevel,      // the move sheet's "No Parent (Top Level)"
        sectionHeader, // a caption above a group of rows
        placeholder,   // a line saying the group is empty
    };

    Kind kind = Kind::note;
    QString noteId;
    QString title;
    int titleLines = 1;             // lines the title may wrap to before it is cut
    QString detail;                 // one line under the title; empty for none
    QString trailing;               // a short text at the far end ("3 sub-notes")
    std::optional<QColor> bar;      // the note's colour bar at the leading edge
    QString symbol;                 // an icon before the title, by symbol name

    bool isChoosable() const { return kind == Kind::note || kind == Kind::topLevel; }
    // What a screen reader says for the row: its texts joined by commas.
    QString accessibleText() const;
};

} // namespace pellora
