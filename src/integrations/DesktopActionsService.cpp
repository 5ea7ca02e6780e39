#include "integrations/DesktopActionsService.h"

#include "integrations/NoteIntents.h"

namespace pellora {
namespace {

QString errorNameFor(const IntentFailure& failure)
{
    if (!failure.refusal)
        return DesktopBusNames::errorStoreUnavailable;
    return *failure.refusal == NoteIntentError::emptyNote ? DesktopBusNames::errorEmptyNote
                                                          : DesktopBusNames::errorNoteNotFound;
}

} // namespace

DesktopActionsService::DesktopActionsService(const ModelContainerResult& store, QObject* parent)
    : QObject(parent), m_store(store)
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

QString DesktopActionsService::CreateNote(const QString& text, const QString& title)
{
    CreateNoteIntent intent{text, title.isEmpty() ? std::nullopt : std::optional<QString>(title)};
    return answer(intent.perform(m_store), nullptr);
}

QString DesktopActionsService::SearchNotes(const QString& query, QStringList& lines)
{
    return answer(SearchNotesIntent{query}.perform(m_store), &lines);
}

QString DesktopActionsService::AddToNote(const QString& noteId, const QString& text)
{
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
    return answerEntities(NoteEntityQuery::entities(m_store, identifiers));
}

QList<NoteEntity> DesktopActionsService::MatchingNotes(const QString& text)
{
    return answerEntities(NoteEntityQuery::entities(m_store, text));
}

QList<NoteEntity> DesktopActionsService::SuggestedNotes()
{
    return answerEntities(NoteEntityQuery::suggestedEntities(m_store));
}

} // namespace pellora
