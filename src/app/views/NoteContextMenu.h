#pragma once

#include <QString>

class QMenu;
class QWidget;

namespace pellora {

class MainWindowModel;

// The menu of a note row: Pin or Unpin, Star or Unstar, Move Under Another Note…, Share (Copy
// Text, Email…) and Delete, following the note's flags now. The desktop has no share sheet, so
// sharing copies the note's text or opens a new mail holding it (notes/views/NoteShareMenu.h).
QMenu* makeNoteContextMenu(MainWindowModel& window, const QString& noteId, QWidget* parent);

} // namespace pellora
