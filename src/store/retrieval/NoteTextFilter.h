#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <vector>

namespace pellora {

class Note;

// What the plain search looks through in one note, copied out of it (the strings are shared, so
// the copy is cheap) for a search on a worker thread, where the records may not be read.
struct NoteSearchText {
    QString noteId;
    QString bodyText;
    std::optional<QString> title;
    QStringList tags;
    QStringList photoTexts;

    // Read on the thread that owns the note.
    static NoteSearchText of(const Note& note);
};

// The plain search of the notes: the notes whose body text, title, tags or recognised photo
// text contain the search text, ignoring letter case, in the order given. No ranking; which
// notes are handed in is the caller's choice. Works on the records in memory.
class NoteTextFilter {
public:
    NoteTextFilter() = delete;

    // All the notes when the search text is blank (spaces and tabs only; a line break is not
    // blank). Otherwise the whole text, lower-cased, is looked for: spaces at either end count.
    static std::vector<Note*> filterNotes(const QString& searchText, const std::vector<Note*>& notes);

    // The same search over copied texts, on any thread: the ids of those that match, in order.
    static QStringList filterTexts(const QString& searchText, const std::vector<NoteSearchText>& texts);
    // As filterTexts, answering with the positions in `texts` of those that match. Once `stop`
    // is set (by another thread) it gives up between two texts and answers none.
    static std::vector<qsizetype> matchingPositions(const QString& searchText, const std::vector<NoteSearchText>& texts,
                                                    const std::atomic<bool>* stop = nullptr);

    // `lowercasedQuery` is the search text lower-cased.
    static bool noteMatchesQuery(const Note& note, const QString& lowercasedQuery);
};

} // namespace pellora
