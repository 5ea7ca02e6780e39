#pragma once

#include <QString>

class QMenu;
class QWidget;

namespace pellora {

class MainWindowModel;
class ModelContext;
class MoveToNoteSheet;

// The menu of a note row: Pin or Unpin, Star or Unstar, Move Under Another Note…, Share (Copy
// Text, Email…) and Delete, following the note's flags now. The desktop has no share sheet, so
// sharing copies the note's text or opens a new mail holding it.
QMenu* makeNoteContextMenu(MainWindowModel& window, const QString& noteId, QWidget* parent);

// "Move Under Another Note…": the move sheet for the note, window-modal over `window`, closing
// itself when done. Returns the open sheet.
MoveToNoteSheet* openMoveSheet(ModelContext& context, const QString& noteId, QWidget* window);

// A mailto: address carrying the text as the message body (the title is not part of it).
QString mailtoForText(const QString& text);

} // namespace pellora
