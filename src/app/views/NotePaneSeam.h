#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace pellora {

class ModelContext;

// What the main window gives the note pane it shows in its detail column for the selected note.
// A new pane is built for each note chosen; when the selection moves on the window hides the pane
// (a NotePane leaves its note then, its last edit written) and deletes it once the next pane has
// painted, never from inside an event the pane may be handling. Any other pane writes its last
// edit in its destructor. Once the pane is gone the window removes the note if it was left blank.
struct NotePaneContext {
    ModelContext& context;
    QString noteId;
    bool startsFocused = false;                        // the note was just created: type at once
    std::function<void()> onDelete;                    // the window's delete, with its undo notice
    std::function<void(const QString&)> onSelectNote;  // open another note (a sub-note, a link)
    std::function<void()> onCreateSubNote;             // a sub-note of the parent's type
};

// Builds the note pane; none: the window shows a plain read-only view of the note.
using NotePaneFactory = std::function<QWidget*(const NotePaneContext&)>;

} // namespace pellora
