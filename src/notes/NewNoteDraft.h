#pragma once

#include "richtext/document/AttributedText.h"
#include "store/Note.h"
#include "store/NoteType.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

namespace pellora {

// What the new-note sheet has gathered, and the rules that read it. Pure values and functions,
// so the sheet's decisions are tested without a window.
struct NewNoteDraft {
    NoteType noteType = NoteType::sticky;
    QString title;
    AttributedText body;
    QString color = Note::defaultColor;
    QStringList tags;
    bool pinned = false;
    bool starred = false;
    qsizetype pendingPhotoCount = 0;
};

// The body holds something besides white space and line ends: Create is possible.
bool hasBodyText(const AttributedText& body);

// Something would be lost by closing: body text, a title with more than spaces and tabs (line
// feeds count), or a picked image. Tags, colour and the two switches do not count.
bool hasContent(const NewNoteDraft& draft);

// Puts captured text into the body at the caret (clamped to the body) as a line of its own: a
// line feed is added before it unless it starts a line, and after it unless a line feed follows.
// It takes the regular body font at the note text size. Returns the caret after the insertion.
int insertCapturedText(AttributedText& body, int caret, const QString& text, double noteTextSize);

// The note the sheet hands over, inserted in no store: the title as typed (none when empty),
// the body as rich text with its plain text keeping its line breaks (the trimmed text when the
// body cannot be encoded), the colour, tags in the order added, the switches and the type;
// created and updated `now`.
std::unique_ptr<Note> createNote(const NewNoteDraft& draft, const QDateTime& now);

} // namespace pellora
