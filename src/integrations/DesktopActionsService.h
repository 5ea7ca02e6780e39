#pragma once

#include "integrations/DesktopBusTypes.h"
#include "integrations/NoteIntents.h"

#include <QDBusContext>
#include <QObject>
#include <QStringList>

namespace pellora {

struct ModelContainerResult;

// The note actions on the session bus ("Create Note", "Search Notes", "Add to Note") with the
// note picker's queries. Calls run on the GUI thread against the store's main context; a refusal
// or failure comes back as a D-Bus error carrying the sentence for the user.
class DesktopActionsService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.pellora.PelloraAI.Actions")

public:
    // `store` must outlive the service.
    explicit DesktopActionsService(const ModelContainerResult& store, QObject* parent = nullptr);

public slots:
    // An empty title means none. Answers the dialog: Saved “…”.
    QString CreateNote(const QString& text, const QString& title);
    // Answers the dialog; `lines` gets at most 10 result lines.
    QString SearchNotes(const QString& query, QStringList& lines);
    QString AddToNote(const QString& noteId, const QString& text);
    QList<pellora::NoteEntity> NoteEntities(const QStringList& identifiers);
    QList<pellora::NoteEntity> MatchingNotes(const QString& text);
    QList<pellora::NoteEntity> SuggestedNotes();

private:
    QString answer(const IntentReply& reply, QStringList* lines);
    QList<NoteEntity> answerEntities(const NoteEntityQuery::Reply& reply);

    const ModelContainerResult& m_store;
};

} // namespace pellora
