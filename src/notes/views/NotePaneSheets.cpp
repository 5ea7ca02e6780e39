/*
 * Fills four of the pane's hooks with lambdas that pass their arguments on to free functions; the
 * chat, announcer, photo runner and read-aloud hooks keep what the caller set.
 */
#include "notes/views/NotePaneSheets.h"

#include "notes/views/MoveToNoteSheet.h"
#include "notes/views/NoteExportActions.h"
#include "notes/views/NoteLinkPicker.h"
#include "notes/views/NotePaneHooks.h"
#include "store/Note.h"

namespace pellora {

void addNoteSheets(NotePaneHooks& hooks, ModelContext& store)
{
    // The store is held by reference here and in the link picker, so it must outlive these hooks.
    hooks.moveNote = [&store](QWidget* parent, Note& note) { openMoveToNoteSheet(parent, store, note.id()); };
    hooks.pickNoteLink = [&store](QWidget* parent, const QString& currentNoteId, std::function<void(Note&)> choose) {
        openNoteLinkPicker(parent, store, currentNoteId, std::move(choose));
    };
    hooks.exportMarkdown = [](QWidget* parent, const QString& title, const AttributedText& body) {
        exportMarkdown(parent, title, body);
    };
    hooks.exportPDF = [](QWidget* parent, const QString& title, const AttributedText& body) {
        exportPDF(parent, title, body);
    };
}

} // namespace pellora
