#pragma once

#include <QString>

#include <vector>

namespace pellora {

class Note;

// One titled section of the note list; never empty.
struct NoteSection {
    QString id;    // unique among the sections of one list
    QString title; // the heading shown
    std::vector<Note*> notes;

    friend bool operator==(const NoteSection&, const NoteSection&) = default;
};

} // namespace pellora
