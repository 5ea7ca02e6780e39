#pragma once

class QMenu;

namespace pellora {

class Note;

// "Share" for a note, wherever a menu offers it (the note list's row menu, the pane's More
// Actions): the desktop has no share sheet, so it copies the note's stored text or opens a new
// mail holding it. The text is read when an item is chosen; a note gone by then shares nothing.
QMenu* addNoteShareMenu(QMenu& menu, Note& note);

} // namespace pellora
