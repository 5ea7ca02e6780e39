/*
 * Carries out the create, search and append actions against the store and answers with either a
 * result or a failure. The two writing actions first refuse blank text, then check that the store
 * is open, change the note in the main context, rechunk it and save it. A failure carries an error
 * code only when the action itself refused; store trouble comes with a sentence and no code.
 * Searching writes nothing and builds its answer from the notes the filter kept.
 */
#include "integrations/NoteIntents.h"

#include "base/Text.h"
#include "richtext/CheckboxAttributes.h"
#include "store/ModelContainer.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/NoteType.h"
#include "store/OwnRecordSave.h"
#include "store/body/NoteRichText.h"
#include "store/chunking/ChunkingService.h"
#include "store/retrieval/NoteTextFilter.h"

namespace pellora {
namespace {

const QString openQuote = QStringLiteral("\u201C");
const QString closeQuote = QStringLiteral("\u201D");

IntentFailure refusal(NoteIntentError error) { return IntentFailure{message(error), error}; }

IntentFailure saveFailure(const StoreError& error) { return IntentFailure{error.message, std::nullopt}; }

// Gives the line break needed before added text: none when the text already ends in one, so "a"
// and "a\n" both continue on the next line without a blank line between. Empty text gets a break
// too, so callers deal with an empty body themselves.
QString separatorBefore(const QString& text)
{
    return text.endsWith(u'\n') ? QString() : QStringLiteral("\n");
}

} // namespace

QString message(NoteIntentError error)
{
    switch (error) {
    case NoteIntentError::emptyNote:
        return QStringLiteral("There's no text to save.");
    case NoteIntentError::noteNotFound:
        return QStringLiteral("That note is no longer there.");
    }
    return {};
}

IntentReply CreateNoteIntent::perform(const ModelContainerResult& store) const
{
    // Checked before the store, so blank text is refused as an empty note even when the store
    // could not be opened. The trimmed text is what gets saved.
    const QString body = text::trimmedWhitespaceAndNewlines(text);
    if (body.isEmpty())
        return refusal(NoteIntentError::emptyNote);
    if (!store.isOpen())
        return IntentFailure{storeOpenFailureMessage(store), std::nullopt};
    // Stays unset when the given title is missing or only whitespace, so a blank title is never
    // stored as if it were a real one.
    std::optional<QString> title;
    if (noteTitle) {
        const QString trimmed = text::trimmedWhitespaceAndNewlines(*noteTitle);
        if (!trimmed.isEmpty())
            title = trimmed;
    }
    ModelContext& context = store.container->mainContext();
    Note* note = context.insert(std::make_unique<Note>(body, title, Note::defaultColor, QStringList{}, false, false,
                                                       NoteType::sticky));
    ChunkingService::rechunk(*note, context);
    // A note the store cannot write yet stays with it and is written by its retry; the sentence
    // says so, so the caller need not try again.
    if (const OwnRecordSave saved = saveOwnRecord(context, *note); !saved.written)
        return saveFailure(*saved.failure);
    return IntentResult{QStringLiteral("Saved ") + openQuote + note->displayTitle() + closeQuote + u'.', {}};
}

IntentReply SearchNotesIntent::perform(const ModelContainerResult& store) const
{
    if (!store.isOpen())
        return IntentFailure{storeOpenFailureMessage(store), std::nullopt};
    return answer(query, NoteTextFilter::filterNotes(query, NoteEntityQuery::fetchNotes(store.container->mainContext())));
}

IntentResult SearchNotesIntent::answer(const QString& query, const std::vector<Note*>& kept)
{
    IntentResult result;
    for (const Note* note : kept) {
        // The limit cuts only the lines. The count below uses every kept note, so 12 matches give
        // 10 lines and the dialog "Found 12 notes."
        if (result.value.size() == lineLimit)
            break;
        const QString preview = note->preview();
        result.value.append(preview.isEmpty() ? note->displayTitle() : note->displayTitle() + QStringLiteral(": ") + preview);
    }
    const qsizetype count = qsizetype(kept.size());
    result.dialog = count > 0
        ? QStringLiteral("Found %1 note%2.").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"))
        : QStringLiteral("No notes mention ") + openQuote + query + closeQuote + u'.';
    return result;
}

IntentReply AppendToNoteIntent::perform(const ModelContainerResult& store, const QDateTime& now) const
{
    const QString addition = text::trimmedWhitespaceAndNewlines(text);
    if (addition.isEmpty())
        return refusal(NoteIntentError::emptyNote);
    if (!store.isOpen())
        return IntentFailure{storeOpenFailureMessage(store), std::nullopt};
    ModelContext& context = store.container->mainContext();
    // The entity is a copy from when the notes were listed, so only its id is trusted to find the
    // note. One that was soft-deleted since then counts as not found.
    const QString wanted = note.id;
    const auto found = context.fetch<Note>([&wanted](const Note& candidate) {
        return candidate.id() == wanted && !candidate.isSoftDeleted();
    });
    if (found.empty())
        return refusal(NoteIntentError::noteNotFound);
    Note& target = *found.front();
    // A value here means failure: the sentence for a body that could not be read. The note is then
    // unchanged, so the action returns before rechunking or saving.
    if (const std::optional<QString> unread = appendText(addition, target, now))
        return IntentFailure{QStringLiteral("The text of ") + openQuote + note.title + closeQuote
                                 + QStringLiteral(" couldn’t be read, so nothing was added to it. ") + *unread,
                             std::nullopt};
    ChunkingService::rechunk(target, context);
    // As for a new note: the added line stays with the store until it is written.
    if (const OwnRecordSave saved = saveOwnRecord(context, target); !saved.written)
        return saveFailure(*saved.failure);
    return IntentResult{QStringLiteral("Added to ") + openQuote + note.title + closeQuote + u'.', {}};
}

// Tries the rich body first and falls back to plain text when there is none, when it is empty, or
// when the extended one cannot be stored. Both ways of succeeding set updatedAt and return
// nothing.
std::optional<QString> AppendToNoteIntent::appendText(const QString& text, Note& note, const QDateTime& now)
{
    // A body that could not be read is not "no rich body": written from bodyText, the next
    // edit of the note would drop the added line along with the unread formatting.
    NoteBodyRead stored = readAttributedText(note);
    if (stored.failure)
        return stored.failure;
    const std::optional<AttributedText>& rich = stored.richText;
    // Empty rich text has no last character to take a style from: its length minus one would be
    // -1. It goes the plain way instead.
    if (rich && !rich->isEmpty()) {
        AttributedText body = *rich;
        // The new line takes the last character's style, minus what belongs to that one piece of
        // text. Keeping the checkbox id, for example, would give two lines the same checkbox
        // identity.
        TextAttributes attributes = body.attributesAt(body.length() - 1);
        attributes.attachment.reset();
        attributes.link.clear();
        attributes.strikethroughStyle = 0;
        attributes.checkboxID.clear();
        attributes.checkboxState.reset();
        body.append(separatorBefore(body.string()) + text, attributes);
        if (!storeAttributedText(note, body)) {
            note.setUpdatedAt(now);
            return std::nullopt;
        }
        // The body could not be written in its rich form: keep the text as plain text rather
        // than lose it.
    }
    // After a failed rich write the words come from the rich body just read, not from bodyText.
    // That body is still without the addition, because only the local copy was extended, so the
    // text is added once.
    const QString plain = rich && !rich->isEmpty() ? rich->string() : note.bodyText();
    // An empty body becomes just the new text, with no leading line break. Otherwise "milk" plus
    // "eggs" gives "milk\neggs".
    note.setBodyText(plain.isEmpty() ? text : plain + separatorBefore(plain) + text);
    // Old rich data left in place would be read in preference to the plain body by the next
    // append, which would then continue from text without this addition.
    if (note.richTextData())
        note.setRichTextData(std::nullopt);
    note.setUpdatedAt(now);
    return std::nullopt;
}

} // namespace pellora
