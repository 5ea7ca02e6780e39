#include "integrations/DesktopActionsService.h"

#include "base/SerialExecutor.h"
#include "integrations/DesktopBusLimits.h"
#include "integrations/DesktopBusReplies.h"
#include "integrations/NoteIntents.h"
#include "store/ModelContainer.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/retrieval/NoteTextFilter.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>

namespace pellora {
namespace {

QString errorNameFor(const IntentFailure& failure)
{
    if (!failure.refusal)
        return DesktopBusNames::errorStoreUnavailable;
    return *failure.refusal == NoteIntentError::emptyNote ? DesktopBusNames::errorEmptyNote
                                                          : DesktopBusNames::errorNoteNotFound;
}

// The active notes with those ids, in the ids' order; ids whose note went away meanwhile are skipped.
std::vector<Note*> activeNotesWithIds(ModelContext& context, const QStringList& ids)
{
    QHash<QString, Note*> byId;
    for (Note* note : NoteEntityQuery::fetchNotes(context))
        byId.insert(note->id(), note);
    std::vector<Note*> notes;
    notes.reserve(size_t(ids.size()));
    for (const QString& id : ids)
        if (Note* note = byId.value(id))
            notes.push_back(note);
    return notes;
}

} // namespace

DesktopActionsService::DesktopActionsService(const ModelContainerResult& store, SerialExecutor& searches,
                                             QObject* parent)
    : QObject(parent), m_store(store), m_searches(searches)
{
    registerDesktopBusTypes();
}

QString DesktopActionsService::answer(const IntentReply& reply, QStringList* lines)
{
    if (const auto* failure = std::get_if<IntentFailure>(&reply)) {
        if (calledFromDBus())
            sendErrorReply(errorNameFor(*failure), failure->message);
        return {};
    }
    const auto& result = std::get<IntentResult>(reply);
    if (lines)
        *lines = result.value;
    return result.dialog;
}

bool DesktopActionsService::refuseWithoutStore()
{
    if (m_store.isOpen())
        return false;
    if (calledFromDBus())
        sendErrorReply(DesktopBusNames::errorStoreUnavailable, storeOpenFailureMessage(m_store));
    return true;
}

QString DesktopActionsService::CreateNote(const QString& text, const QString& title)
{
    if (refuseBeyondLimit(*this, DesktopBusLimits::checkNoteText(text))
        || refuseBeyondLimit(*this, DesktopBusLimits::checkNoteTitle(title)))
        return {};
    CreateNoteIntent intent{text, title.isEmpty() ? std::nullopt : std::optional<QString>(title)};
    return answer(intent.perform(m_store), nullptr);
}

void DesktopActionsService::searchLater(const QString& query,
                                        std::function<QVariantList(const std::vector<Note*>& kept)> reply)
{
    setDelayedReply(true);
    // The records are read here; the worker gets copies of their text (shared, not copied).
    std::vector<NoteSearchText> texts;
    for (const Note* note : NoteEntityQuery::fetchNotes(m_store.container->mainContext()))
        texts.push_back(NoteSearchText::of(*note));
    QPointer<DesktopActionsService> self(this);
    m_searches.post([self, request = message(), connection = connection(), query, texts = std::move(texts),
                     reply = std::move(reply)] {
        const QStringList kept = NoteTextFilter::filterTexts(query, texts);
        QMetaObject::invokeMethod(self, [self, request, connection, kept, reply] {
            if (!self || !self->m_store.isOpen())
                return;
            const auto notes = activeNotesWithIds(self->m_store.container->mainContext(), kept);
            connection.send(request.createReply(reply(notes)));
        }, Qt::QueuedConnection);
    });
}

QString DesktopActionsService::SearchNotes(const QString& query, QStringList& lines)
{
    if (refuseBeyondLimit(*this, DesktopBusLimits::checkSearchText(query)))
        return {};
    if (!calledFromDBus())
        return answer(SearchNotesIntent{query}.perform(m_store), &lines);
    if (refuseWithoutStore())
        return {};
    searchLater(query, [query](const std::vector<Note*>& kept) {
        const IntentResult result = SearchNotesIntent::answer(query, kept);
        return QVariantList{result.dialog, result.value};
    });
    return {};
}

QString DesktopActionsService::AddToNote(const QString& noteId, const QString& text)
{
    if (refuseBeyondLimit(*this, DesktopBusLimits::checkIdentifiers({noteId}))
        || refuseBeyondLimit(*this, DesktopBusLimits::checkNoteText(text)))
        return {};
    // The note is looked up by id; its title is the one the picker would have shown.
    NoteEntity entity{noteId, QString(), QString()};
    const auto found = NoteEntityQuery::entities(m_store, QStringList{noteId});
    if (const auto* entities = std::get_if<QList<NoteEntity>>(&found); entities && !entities->isEmpty())
        entity = entities->front();
    return answer(AppendToNoteIntent{entity, text}.perform(m_store), nullptr);
}

QList<NoteEntity> DesktopActionsService::answerEntities(const NoteEntityQuery::Reply& reply)
{
    if (const auto* failure = std::get_if<QString>(&reply)) {
        if (calledFromDBus())
            sendErrorReply(DesktopBusNames::errorStoreUnavailable, *failure);
        return {};
    }
    return std::get<QList<NoteEntity>>(reply);
}

QList<NoteEntity> DesktopActionsService::NoteEntities(const QStringList& identifiers)
{
    if (refuseBeyondLimit(*this, DesktopBusLimits::checkIdentifiers(identifiers)))
        return {};
    return answerEntities(NoteEntityQuery::entities(m_store, identifiers));
}

QList<NoteEntity> DesktopActionsService::MatchingNotes(const QString& text)
{
    if (refuseBeyondLimit(*this, DesktopBusLimits::checkSearchText(text)))
        return {};
    if (!calledFromDBus())
        return answerEntities(NoteEntityQuery::entities(m_store, text));
    if (refuseWithoutStore())
        return {};
    searchLater(text, [](const std::vector<Note*>& kept) {
        return QVariantList{QVariant::fromValue(NoteEntityQuery::matchingEntities(kept))};
    });
    return {};
}

QList<NoteEntity> DesktopActionsService::SuggestedNotes()
{
    return answerEntities(NoteEntityQuery::suggestedEntities(m_store));
}

QList<PublishedShortcut> DesktopActionsService::ListShortcuts()
{
    return publishedShortcuts(QStringLiteral("Pellora AI"));
}

} // namespace pellora
