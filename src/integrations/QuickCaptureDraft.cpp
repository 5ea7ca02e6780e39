/*
 * Holds the text typed for a quick note and saves it as a sticky note. When the store cannot write
 * the note yet, the draft keeps its text, shows a problem and remembers the inserted note. From
 * then on it listens to the context's saves until that note is written or gone, and clears itself
 * if the text is still the same. Saving again meanwhile reuses the waiting note, so that one draft
 * does not become two notes.
 */
#include "integrations/QuickCaptureDraft.h"

#include "base/Announcer.h"
#include "base/Text.h"
#include "store/ModelContainer.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/NoteType.h"
#include "store/OwnRecordSave.h"
#include "store/chunking/ChunkingService.h"

namespace pellora {

void QuickCaptureDraft::setText(const QString& text)
{
    // Equal text returns without a signal, so a view that writes back what it was just told does
    // not start a loop.
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
}

void QuickCaptureDraft::setProblem(const std::optional<QString>& problem)
{
    if (problem == m_problem)
        return;
    m_problem = problem;
    emit problemChanged();
}

void QuickCaptureDraft::requestFocus()
{
    ++m_focusRequest;
    emit focusRequested();
}

bool QuickCaptureDraft::canSave() const { return !text::trimmedWhitespaceAndNewlines(m_text).isEmpty(); }

Note* QuickCaptureDraft::waitingNote() const
{
    // Reusable only while the note still waits for its first write and is not deleted. Otherwise
    // the caller inserts a new note.
    Note* note = m_waitingNote.data();
    if (note == nullptr || note->isDeleted() || note->isSoftDeleted() || !note->hasPendingInsert())
        return nullptr;
    // Rewriting a body someone changed since would drop their words.
    if (note->bodyText() != m_waitingBody || note->richTextData())
        return nullptr;
    return note;
}

void QuickCaptureDraft::waitForStore(ModelContext& context, Note& note, Announcer* announcer)
{
    // Drops an earlier connection first, so repeated failed saves leave one listener and one
    // waiting note.
    stopWaiting();
    m_waitingNote = &note;
    m_waitingBody = note.bodyText();
    m_announcer = announcer;
    m_storeWrites = connect(&context, &ModelContext::didSave, this, &QuickCaptureDraft::storeDidSave);
}

void QuickCaptureDraft::stopWaiting()
{
    disconnect(m_storeWrites);
    m_waitingNote.clear();
}

void QuickCaptureDraft::storeDidSave()
{
    // Taken before stopWaiting(), which clears the member; the checks after it still need the
    // note.
    const Note* note = m_waitingNote.data();
    if (note != nullptr && !note->isDeleted() && note->hasPendingInsert())
        return; // this save wrote other changes
    stopWaiting();
    if (note == nullptr || note->isDeleted())
        return; // deleted before it was written: the text waits for another save
    // The note is written, so the problem goes even when the text has changed since. Only the text
    // and the announcement depend on the draft still matching.
    setProblem(std::nullopt);
    if (text::trimmedWhitespaceAndNewlines(m_text) != note->bodyText())
        return; // typed on since: that is a new note
    setText(QString());
    if (m_announcer)
        m_announcer->announce(QStringLiteral("Note saved"));
}

QuickCaptureSaveOutcome saveQuickCapture(QuickCaptureDraft& draft, const ModelContainerResult& store,
                                         Announcer* announcer)
{
    const QString body = text::trimmedWhitespaceAndNewlines(draft.text());
    // A blank draft has nothing to save, so the panel just closes, whatever the state of the
    // store.
    if (body.isEmpty())
        return QuickCaptureSaveOutcome::hidePanel;
    if (!store.isOpen()) {
        draft.setProblem(QuickCaptureDraft::saveFailedText());
        return QuickCaptureSaveOutcome::keepPanel;
    }
    ModelContext& context = store.container->mainContext();
    Note* note = draft.waitingNote();
    // Must follow waitingNote(), which needs the pointer this clears, and come before the save,
    // whose didSave would otherwise reach storeDidSave() and announce the note a second time.
    draft.stopWaiting(); // this save reports for itself
    if (note != nullptr)
        note->setBodyText(body);
    else
        note = context.insert(std::make_unique<Note>(body, std::nullopt, Note::defaultColor, QStringList{}, false,
                                                     false, NoteType::sticky));
    ChunkingService::rechunk(*note, context);
    if (!saveOwnRecord(context, *note).written) {
        // The text is kept and the note stays in the context. Waiting starts only after the failed
        // save, with the body just set as the one to compare against.
        draft.setProblem(QuickCaptureDraft::saveFailedText());
        draft.waitForStore(context, *note, announcer);
        return QuickCaptureSaveOutcome::keepPanel;
    }
    draft.setText(QString());
    draft.setProblem(std::nullopt);
    if (announcer)
        announcer->announce(QStringLiteral("Note saved"));
    return QuickCaptureSaveOutcome::hidePanel;
}

} // namespace pellora
