#pragma once

#include "richtext/document/AttributedText.h"

#include <QString>

#include <functional>

class QWidget;

namespace pellora {

class Note;

// Exporting one note: a save dialog proposes the sanitized title as the file name, then the
// file is written atomically. When it cannot be written the user is told so, and the file that
// was there before is left as it was.
struct NoteExportOutcome {
    enum class Status { cancelled, written, failed };
    Status status = Status::cancelled;
    QString path;
    QString errorMessage; // the sentence shown when failed
};

// The export title and body as the note pane hands them over (the edited title, trimmed, or
// the display title; the body as edited).
NoteExportOutcome exportMarkdown(QWidget* parent, const QString& title, const AttributedText& text);
NoteExportOutcome exportPDF(QWidget* parent, const QString& title, const AttributedText& text);

// The same for a stored note: its display title and its stored body.
NoteExportOutcome exportNoteAsMarkdown(QWidget* parent, const Note& note);
NoteExportOutcome exportNoteAsPdf(QWidget* parent, const Note& note);

// Tests choose the destination without a dialog (an empty path cancels) and see the failure
// message instead of a message box. Empty functions restore the dialogs.
using ExportDestinationChooser = std::function<QString(QWidget* parent, const QString& proposedName)>;
void setExportDestinationChooserForTesting(ExportDestinationChooser chooser);
void setExportFailurePresenterForTesting(std::function<void(const QString& message)> present);

} // namespace pellora
