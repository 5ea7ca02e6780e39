#pragma once

#include <QString>

namespace pellora {

class Note;

// What sharing a note hands on: its text as stored (edits the autosave has not written yet are
// not in it), without image characters.
QString sharedNoteText(const Note& note);

// A mailto: address carrying the text as the message body, with no subject.
QString mailtoForText(const QString& text);

} // namespace pellora
