#include "store/retrieval/NoteTextFilter.h"

#include "base/Text.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"
#include "store/retrieval/RetrievalText.h"

namespace pellora {

namespace {

bool holds(const QString& text, const QString& queryForm)
{
    return RetrievalText::contains(RetrievalText::form(text), queryForm);
}

bool matchesForm(const Note& note, const QString& queryForm)
{
    if (holds(note.bodyText(), queryForm))
        return true;
    if (note.title() && holds(*note.title(), queryForm))
        return true;
    for (const QString& tag : note.tags()) {
        if (holds(tag, queryForm))
            return true;
    }
    for (const PhotoAttachment* photo : note.photos()) {
        if (holds(photo->ocrText(), queryForm))
            return true;
    }
    return false;
}

} // namespace

std::vector<Note*> NoteTextFilter::filterNotes(const QString& searchText, const std::vector<Note*>& notes)
{
    if (text::trimmedWhitespace(searchText).isEmpty())
        return notes;
    const QString queryForm = RetrievalText::form(searchText);
    std::vector<Note*> matching;
    for (Note* note : notes) {
        if (matchesForm(*note, queryForm))
            matching.push_back(note);
    }
    return matching;
}

bool NoteTextFilter::noteMatchesQuery(const Note& note, const QString& lowercasedQuery)
{
    return matchesForm(note, text::canonicalForm(lowercasedQuery));
}

} // namespace pellora
