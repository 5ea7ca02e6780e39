#pragma once

#include "integrations/NoteEntity.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>
#include <vector>

namespace pellora {

class ModelContext;
class Note;
struct ModelContainerResult;

// Why an action refused to run.
enum class NoteIntentError { emptyNote, noteNotFound };
QString message(NoteIntentError error);

// What an action answers: the dialog the caller shows or speaks, and for a search its lines.
struct IntentResult {
    QString dialog;
    QStringList value;
    friend bool operator==(const IntentResult&, const IntentResult&) = default;
};

// An action that failed: the sentence for the user, and the refusal when it was one of ours
// (else the store could not be opened or saved).
struct IntentFailure {
    QString message;
    std::optional<NoteIntentError> refusal;
    friend bool operator==(const IntentFailure&, const IntentFailure&) = default;
};

using IntentReply = std::variant<IntentResult, IntentFailure>;

// The three note actions offered to the desktop (over D-Bus). Each runs on the GUI thread
// against the store's main context and saves before it answers. What the store cannot write yet
// stays with it and is written by its retry; the failure's sentence says so, and the action is
// not to be tried again. Other records' refused changes do not make an action fail.
struct CreateNoteIntent {
    static QString title() { return QStringLiteral("Create Note"); }
    QString text;
    std::optional<QString> noteTitle;
    IntentReply perform(const ModelContainerResult& store) const;
};

struct SearchNotesIntent {
    static QString title() { return QStringLiteral("Search Notes"); }
    static constexpr qsizetype lineLimit = 10;
    QString query;
    IntentReply perform(const ModelContainerResult& store) const;
    // The answer for the notes the query kept (active, newest edited first).
    static IntentResult answer(const QString& query, const std::vector<Note*>& kept);
};

struct AppendToNoteIntent {
    static QString title() { return QStringLiteral("Add to Note"); }
    NoteEntity note;
    QString text;
    IntentReply perform(const ModelContainerResult& store, const QDateTime& now = QDateTime::currentDateTimeUtc()) const;

    // Adds a line to the note's body in the style of its last character (without its link,
    // attachment, strike-through or checkbox identity); a body that is plain text, or empty rich
    // text, continues as plain text. Sets updatedAt; does not save. When the stored body cannot
    // be read, nothing changes and the store's sentence comes back.
    static std::optional<QString> appendText(const QString& text, Note& note, const QDateTime& now);
};

} // namespace pellora
