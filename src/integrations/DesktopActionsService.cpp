/*
 * Serves the note actions on the bus by splitting each call between threads. A slot checks its
 * input on the call thread, hands a lambda to BusCalls::onGuiThread and returns an empty
 * placeholder; the lambda later sends the real answer through its BusCall. Text searches take one
 * more hop, to the search worker and back, before they answer. ListShortcuts is the exception and
 * answers with its return value.
 */
#include "integrations/DesktopActionsService.h"

#include "base/SerialExecutor.h"
#include "integrations/DesktopBusLimits.h"
#include "integrations/NoteIntents.h"
#include "store/ModelContainer.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/retrieval/NoteSearchTexts.h"

#include <QMetaObject>
#include <QPointer>

#include <functional>

namespace pellora {
namespace {

// A failure without a refusal is reported as the store being unavailable. Any refusal other than
// emptyNote becomes the note-not-found error, so a new NoteIntentError value needs its own case
// here to be told apart.
QString errorNameFor(const IntentFailure& failure)
{
    if (!failure.refusal)
        return DesktopBusNames::errorStoreUnavailable;
    return *failure.refusal == NoteIntentError::emptyNote ? DesktopBusNames::errorEmptyNote
                                                          : DesktopBusNames::errorNoteNotFound;
}

// The dialog (and with `withLines` the result lines), or the failure's sentence.
void answer(const BusCall& call, const IntentReply& reply, bool withLines = false)
{
    if (const auto* failure = std::get_if<IntentFailure>(&reply)) {
        call.fail(errorNameFor(*failure), failure->message);
        return;
    }
    const auto& result = std::get<IntentResult>(reply);
    // The number of values must match the slot's outputs on the bus: one for a lone dialog, two
    // when the result lines go with it.
    call.reply(withLines ? QVariantList{result.dialog, result.value} : QVariantList{result.dialog});
}

void answerEntities(const BusCall& call, const NoteEntityQuery::Reply& reply)
{
    if (const auto* failure = std::get_if<QString>(&reply)) {
        call.fail(DesktopBusNames::errorStoreUnavailable, *failure);
        return;
    }
    // The list is wrapped in one QVariant so that it travels as a single array argument and not as
    // one argument per note.
    call.reply({QVariant::fromValue(std::get<QList<NoteEntity>>(reply))});
}

using KeptNotesReply = std::function<QVariantList(const std::vector<Note*>& kept)>;

// On the GUI thread: runs the plain text search of the active notes on the worker, over the texts
// kept for searches (taking them costs the notes changed since the last search), then answers the
// call on the GUI thread with `reply` made from the notes it kept (still active, newest edited
// first).
void searchLater(const ModelContainerResult& store, NoteSearchTexts* searchTexts, SerialExecutor& searches, QObject* guiSide,
                 const BusCall& call, const QString& query, KeptNotesReply reply)
{
    // Checked before the texts are taken, so a store that is not open is answered at once and no
    // job reaches the worker.
    if (!store.isOpen() || searchTexts == nullptr) {
        call.fail(DesktopBusNames::errorStoreUnavailable, storeOpenFailureMessage(store));
        return;
    }
    // take() runs while the capture is built, still on the GUI thread. The worker matches against
    // those texts and only passes the store pointer along without reading the store.
    searches.post([gui = QPointer<QObject>(guiSide), store = &store, call, query, texts = searchTexts->take(),
                   reply = std::move(reply)] {
        std::vector<NoteSearchTexts::Entry> found = NoteSearchTexts::matching(query, texts);
        QMetaObject::invokeMethod(gui, [store, call, found = std::move(found), reply] {
            if (!store->isOpen())
                return;
            // Entries become Note pointers only here, back on the GUI thread, so the worker never
            // handles the records themselves.
            call.reply(reply(NoteSearchTexts::activeNotes(found)));
        }, Qt::QueuedConnection);
    });
}

} // namespace

DesktopActionsService::DesktopActionsService(const ModelContainerResult& store, NoteSearchTexts* searchTexts,
                                             SerialExecutor& searches, BusCalls& calls, QObject* parent)
    : QObject(parent), m_store(store), m_searchTexts(searchTexts), m_searches(searches), m_calls(calls)
{
    // The note and shortcut types must be known to QtDBus before a slot's lists can be sent as
    // replies.
    registerDesktopBusTypes();
}

QString DesktopActionsService::CreateNote(const QString& text, const QString& title)
{
    // The checks stop at the first one refused, so a call with both text and title too long gets
    // one error, not two.
    if (refuseBeyondLimit(*this, DesktopBusLimits::checkNoteText(text))
        || refuseBeyondLimit(*this, DesktopBusLimits::checkNoteTitle(title)))
        return {};
    // The lambda outlives this slot, so it copies the strings and holds the store by pointer,
    // which relies on the store outliving the service.
    m_calls.onGuiThread(*this, textBytes({&text, &title}), [store = &m_store, text, title](const BusCall& call) {
        // The bus has no absent string, so an empty title is turned into no title here.
        CreateNoteIntent intent{text, title.isEmpty() ? std::nullopt : std::optional<QString>(title)};
        answer(call, intent.perform(*store));
    });
    return {};
}

// The second output is left unfilled in this slot; the result lines go out as the second value of
// the delayed reply.
QString DesktopActionsService::SearchNotes(const QString& query, QStringList&)
{
    if (refuseBeyondLimit(*this, DesktopBusLimits::checkSearchText(query)))
        return {};
    m_calls.onGuiThread(*this, textBytes({&query}),
                        [store = &m_store, searchTexts = m_searchTexts, searches = &m_searches, gui = m_calls.guiSide(),
                         query](const BusCall& call) {
                            // The query is used twice: the worker matches with it, and the inner
                            // lambda keeps a copy to word the answer from the notes found.
                            searchLater(*store, searchTexts, *searches, gui, call, query, [query](const std::vector<Note*>& kept) {
                                const IntentResult result = SearchNotesIntent::answer(query, kept);
                                return QVariantList{result.dialog, result.value};
                            });
                        });
    return {};
}

QString DesktopActionsService::AddToNote(const QString& noteId, const QString& text)
{
    if (refuseBeyondLimit(*this, DesktopBusLimits::checkIdentifiers({noteId}))
        || refuseBeyondLimit(*this, DesktopBusLimits::checkNoteText(text)))
        return {};
    m_calls.onGuiThread(*this, textBytes({&noteId, &text}), [store = &m_store, noteId, text](const BusCall& call) {
        // The note is looked up by id; its title is the one the picker would have shown.
        NoteEntity entity{noteId, QString(), QString()};
        const auto found = NoteEntityQuery::entities(*store, QStringList{noteId});
        // When the lookup fails or finds nothing, the entity keeps the bare id with empty texts,
        // and perform() decides what the caller is told.
        if (const auto* entities = std::get_if<QList<NoteEntity>>(&found); entities && !entities->isEmpty())
            entity = entities->front();
        answer(call, AppendToNoteIntent{entity, text}.perform(*store));
    });
    return {};
}

QList<NoteEntity> DesktopActionsService::NoteEntities(const QStringList& identifiers)
{
    if (refuseBeyondLimit(*this, DesktopBusLimits::checkIdentifiers(identifiers)))
        return {};
    // Lookup by id needs no text search, so it is answered within this one step on the GUI thread.
    m_calls.onGuiThread(*this, textBytes(identifiers), [store = &m_store, identifiers](const BusCall& call) {
        answerEntities(call, NoteEntityQuery::entities(*store, identifiers));
    });
    return {};
}

QList<NoteEntity> DesktopActionsService::MatchingNotes(const QString& text)
{
    if (refuseBeyondLimit(*this, DesktopBusLimits::checkSearchText(text)))
        return {};
    m_calls.onGuiThread(*this, textBytes({&text}),
                        [store = &m_store, searchTexts = m_searchTexts, searches = &m_searches, gui = m_calls.guiSide(),
                         text](const BusCall& call) {
                            // Same search path as SearchNotes, but the reply is a single list of
                            // entities without a dialog.
                            searchLater(*store, searchTexts, *searches, gui, call, text, [](const std::vector<Note*>& kept) {
                                return QVariantList{QVariant::fromValue(NoteEntityQuery::matchingEntities(kept))};
                            });
                        });
    return {};
}

QList<NoteEntity> DesktopActionsService::SuggestedNotes()
{
    // The call brings no text, so there is no limit to check and its size is given as 0.
    m_calls.onGuiThread(*this, 0, [store = &m_store](const BusCall& call) {
        answerEntities(call, NoteEntityQuery::suggestedEntities(*store));
    });
    return {};
}

QList<PublishedShortcut> DesktopActionsService::ListShortcuts()
{
    // Does not touch the store, so it needs no GUI thread and works even when the store failed to
    // open.
    return publishedShortcuts(QStringLiteral("Pellora AI"));
}

} // namespace pellora
