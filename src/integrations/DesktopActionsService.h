#pragma once

#include "integrations/DesktopBusTypes.h"
#include "integrations/NoteIntents.h"

#include <QDBusContext>
#include <QObject>
#include <QStringList>

#include <functional>

namespace pellora {

class Note;
class SerialExecutor;
struct ModelContainerResult;

// The note actions on the session bus ("Create Note", "Search Notes", "Add to Note") with the
// note picker's queries and the ready-made shortcuts. Calls are checked against DesktopBusLimits
// first; they run on the GUI thread against the store's main context, except the text searches,
// which run on `searches` over copies of the notes' text and are answered later (delayed
// replies). A refusal or failure comes back as a D-Bus error carrying the sentence for the user;
// a store that failed to open answers every call with the store's own sentence.
class DesktopActionsService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.pellora.PelloraAI.Actions")

public:
    // `store` and `searches` must outlive the service.
    DesktopActionsService(const ModelContainerResult& store, SerialExecutor& searches, QObject* parent = nullptr);

public slots:
    // An empty title means none. Answers the dialog: Saved “…”.
    QString CreateNote(const QString& text, const QString& title);
    // Answers the dialog; `lines` gets at most 10 result lines.
    QString SearchNotes(const QString& query, QStringList& lines);
    QString AddToNote(const QString& noteId, const QString& text);
    QList<pellora::NoteEntity> NoteEntities(const QStringList& identifiers);
    QList<pellora::NoteEntity> MatchingNotes(const QString& text);
    QList<pellora::NoteEntity> SuggestedNotes();
    // The phrases, short titles and symbols under which the actions are offered.
    QList<pellora::PublishedShortcut> ListShortcuts();

private:
    QString answer(const IntentReply& reply, QStringList* lines);
    QList<NoteEntity> answerEntities(const NoteEntityQuery::Reply& reply);
    bool refuseWithoutStore();
    // Runs the plain text search of the active notes on the worker, then answers the call
    // with `reply` made from the notes it kept (still active, newest edited first).
    void searchLater(const QString& query, std::function<QVariantList(const std::vector<Note*>& kept)> reply);

    const ModelContainerResult& m_store;
    SerialExecutor& m_searches;
};

} // namespace pellora
