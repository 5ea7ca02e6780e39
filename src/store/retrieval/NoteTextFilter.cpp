/*
 * Runs the plain substring search over live notes or over copied texts. The query is brought into
 * its search form once, then each candidate's fields are tested until one holds it.
 * matchingPositions() is the loop for copies and filterTexts() turns its positions into ids, while
 * filterNotes() walks the records directly. The two matchesForm() overloads must look at the same
 * fields, or the same note would match by one route and not by the other.
 */
#include "store/retrieval/NoteTextFilter.h"

#include "base/Text.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"
#include "store/retrieval/RetrievalText.h"

#include <algorithm>

namespace pellora {

namespace {

bool holds(const QString& text, const QString& queryForm)
{
    return RetrievalText::formContains(text, queryForm);
}

bool holdsAny(const QStringList& texts, const QString& queryForm)
{
    return std::any_of(texts.begin(), texts.end(), [&queryForm](const QString& text) { return holds(text, queryForm); });
}

// Each field is tested by itself, so a query cannot match across two of them: title "milk" and
// body "eggs" do not answer "milk eggs".
bool matchesForm(const Note& note, const QString& queryForm)
{
    if (holds(note.bodyText(), queryForm))
        return true;
    if (note.title() && holds(*note.title(), queryForm))
        return true;
    if (holdsAny(note.tags(), queryForm))
        return true;
    for (const PhotoAttachment* photo : note.photos()) {
        if (holds(photo->ocrText(), queryForm))
            return true;
    }
    return false;
}

bool matchesForm(const NoteSearchText& text, const QString& queryForm)
{
    return holds(text.bodyText, queryForm) || (text.title && holds(*text.title, queryForm))
        || holdsAny(text.tags, queryForm) || holdsAny(text.photoTexts, queryForm);
}

} // namespace

NoteSearchText NoteSearchText::of(const Note& note)
{
    QStringList photoTexts;
    for (const PhotoAttachment* photo : note.photos())
        photoTexts.append(photo->ocrText());
    return NoteSearchText{note.id(), note.bodyText(), note.title(), note.tags(), photoTexts};
}

QStringList NoteTextFilter::filterTexts(const QString& searchText, const std::vector<NoteSearchText>& texts)
{
    QStringList ids;
    // No stop flag is passed, so this search runs to its end.
    for (const qsizetype at : matchingPositions(searchText, texts))
        ids.append(texts[std::size_t(at)].noteId);
    return ids;
}

std::vector<qsizetype> NoteTextFilter::matchingPositions(const QString& searchText,
                                                         const std::vector<NoteSearchText>& texts,
                                                         const std::atomic<bool>* stop)
{
    std::vector<qsizetype> positions;
    const bool blank = text::trimmedWhitespace(searchText).isEmpty();
    // Built from the untrimmed text: trimming serves only the blank test above.
    const QString queryForm = blank ? QString() : RetrievalText::form(searchText);
    for (std::size_t at = 0; at < texts.size(); ++at) {
        // Relaxed order is enough, since the flag guards no other data. Positions found so far are
        // dropped, so an empty answer alone does not tell a stopped search from one without
        // matches.
        if (stop != nullptr && stop->load(std::memory_order_relaxed))
            return {};
        if (blank || matchesForm(texts[at], queryForm))
            positions.push_back(qsizetype(at));
    }
    return positions;
}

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
    // Unlike filterNotes(), there is no blank test: a blank query goes through the field tests
    // like any other.
    return matchesForm(note, text::canonicalForm(lowercasedQuery));
}

} // namespace pellora
