#pragma once

#include <QString>

namespace pellora {

// How running a note assistant action ended.
struct NoteAssistantOutcome {
    enum class Kind {
        finished,         // ran to its end or was stopped; the text went to the update callback
        modelUnavailable, // no model file, or no model service
        busy,             // the chat was already generating
        failed,           // the model was not usable or gave nothing; `message` says so
    };

    Kind kind = Kind::finished;
    QString message; // set for `failed` only

    static NoteAssistantOutcome finished() { return {Kind::finished, {}}; }
    static NoteAssistantOutcome modelUnavailable() { return {Kind::modelUnavailable, {}}; }
    static NoteAssistantOutcome busy() { return {Kind::busy, {}}; }
    static NoteAssistantOutcome failed(const QString& message) { return {Kind::failed, message}; }

    friend bool operator==(const NoteAssistantOutcome&, const NoteAssistantOutcome&) = default;
};

} // namespace pellora
