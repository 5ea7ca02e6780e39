#pragma once

#include "richtext/document/AttributedText.h"

#include <QString>

#include <functional>

class QWidget;

namespace pellora {

class Note;

// Exporting one note: a save dialog proposes the sanitized title as the file name, then the
// file is written atomically. When it cannot be written the user is told so, and the file that
// was there before is left as it was. The dialog is opened without waiting for it (see
// base/views/WindowModal.h) and goes with `parent`: nothing is written for a caller gone
// meanwhile. `finished` (optional) hears the outcome once the dialog has closed.
struct NoteExportOutcome {
    enum class Status { cancelled, written, failed };
    Status status = Status::cancelled;
    QString path;
    QString errorMessage; // the sentence shown when failed
};

// The export title and body as the note pane hands them over (the edited title, trimmed, or
// the display title; the body as edited).
using ExportFinished = std::function<void(const NoteExportOutcome& outcome)>;
void exportMarkdown(QWidget* parent, const QString& title, const AttributedText& text, ExportFinished finished = {});
void exportPDF(QWidget* parent, const QString& title, const AttributedText& text, ExportFinished finished = {});

// The same for a stored note: its display title and its stored body, as they are now. A body
// the store cannot read is not exported: the failure is told as a write failure is.
void exportNoteAsMarkdown(QWidget* parent, const Note& note, ExportFinished finished = {});
void exportNoteAsPdf(QWidget* parent, const Note& note, ExportFinished finished = {});

// Tests choose the destination without a dialog (an empty path cancels; the outcome comes at
// once) and see the failure message instead of a message box. Empty functions restore the
// dialogs.
using ExportDestinationChooser = std::function<QString(QWidget* parent, const QString& proposedName)>;
void setExportDestinationChooserForTesting(ExportDestinationChooser chooser);
void setExportFailurePresenterForTesting(std::function<void(const QString& message)> present);

} // namespace pellora
