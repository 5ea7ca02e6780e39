#pragma once

#include <QString>

#include <vector>

namespace pellora {

class Note;

// The plain search of the notes: the notes whose body text, title, tags or recognised photo
// text contain the search text, ignoring letter case, in the order given. No ranking; which
// notes are handed in is the caller's choice. Works on the records in memory.
class NoteTextFilter {
public:
    NoteTextFilter() = delete;

    // All the notes when the search text is blank (spaces and tabs only; a line break is not
    // blank). Otherwise the whole text, lower-cased, is looked for: spaces at either end count.
    static std::vector<Note*> filterNotes(const QString& searchText, const std::vector<Note*>& notes);

    // `lowercasedQuery` is the search text lower-cased.
    static bool noteMatchesQuery(const Note& note, const QString& lowercasedQuery);
};

} // namespace pellora
