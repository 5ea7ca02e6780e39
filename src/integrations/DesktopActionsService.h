#pragma once

#include "integrations/DesktopBusCalls.h"
#include "integrations/DesktopBusTypes.h"
#include "integrations/NoteIntents.h"

#include <QDBusContext>
#include <QObject>
#include <QStringList>


namespace pellora {

class Note;
class NoteSearchTexts;
class SerialExecutor;
struct ModelContainerResult;

// The note actions on the session bus ("Create Note", "Search Notes", "Add to Note") with the
// note picker's queries and the ready-made shortcuts. Lives on the bus's call thread, where every
// call is checked against DesktopBusLimits and the calls in flight (DesktopBusCalls.h); a call
// taken runs on the GUI thread against the store's main context, except the text searches, which
// run on `searches` over the notes' texts kept by `searchTexts`; all are answered later (delayed replies). A
// refusal or failure comes back as a D-Bus error carrying the sentence for the user; a store that
// failed to open answers every call with the store's own sentence. Served over the bus only.
class DesktopActionsService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.pellora.PelloraAI.Actions")

public:
    // `store` and `searchTexts` (read on the GUI thread only; none when the store is not open),
    // `searches` and `calls` must outlive the service.
    DesktopActionsService(const ModelContainerResult& store, NoteSearchTexts* searchTexts, SerialExecutor& searches,
                          BusCalls& calls, QObject* parent = nullptr);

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
    const ModelContainerResult& m_store;
    NoteSearchTexts* m_searchTexts;
    SerialExecutor& m_searches;
    BusCalls& m_calls;
};

} // namespace pellora
