#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

namespace pellora {

class ModelContext;
class Note;
struct ModelContainerResult;

// The sentence for a store that could not be opened at launch.
QString storeOpenFailureMessage(const ModelContainerResult& store);

// A note as the desktop's actions offer it for picking: a copy of its identity and text taken
// when listed. The actions look the note up again by id before they change it.
struct NoteEntity {
    QString id;
    QString title;   // the display title, or "Untitled Note"
    QString preview; // the first 80 characters of the preview

    static NoteEntity from(const Note& note);
    friend bool operator==(const NoteEntity&, const NoteEntity&) = default;
};

// Finds notes to offer: by id, by typed text and as suggestions, from the active notes newest
// edited first. Fails with the store's sentence when the store could not be opened.
struct NoteEntityQuery {
    static constexpr qsizetype resultLimit = 20;
    using Reply = std::variant<QList<NoteEntity>, QString>;

    static Reply entities(const ModelContainerResult& store, const QStringList& identifiers);
    static Reply entities(const ModelContainerResult& store, const QString& matching);
    static Reply suggestedEntities(const ModelContainerResult& store);

    // The active notes, newest edited first: what the three look through.
    static std::vector<Note*> fetchNotes(ModelContext& context);
    // The entities offered for notes found by typed text (`kept`, in fetch order).
    static QList<NoteEntity> matchingEntities(const std::vector<Note*>& kept);
};

// The ready-made phrases under which the actions are offered, with "${applicationName}" where
// the desktop puts the app's name.
struct AppShortcut {
    QString action;
    QStringList phrases;
    QString shortTitle;
    QString symbol;
};
QList<AppShortcut> pelloraShortcuts();

} // namespace pellora
