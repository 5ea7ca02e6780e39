#pragma once

#include "chat/NoteAssistantAction.h"
#include "chat/NoteAssistantOutcome.h"

#include <QString>

#include <optional>

namespace pellora {

// The note assistant sheet's own state, fresh for each presentation: the answer as it streams
// in, whether the run still works, why no answer came, whether the answer was copied.
struct NoteAssistantSheetState {
    bool isWorking = true;
    QString answer;
    std::optional<QString> problem;
    bool didCopy = false;

    // Each update carries the whole answer so far: it replaces, never appends.
    void receive(const QString& textSoFar) { answer = textSoFar; }
    // Ends the run. Returns the text to announce when the action finished.
    std::optional<QString> finish(const NoteAssistantOutcome& outcome, NoteAssistantAction action);

    // "Stop" while working, else "Close".
    QString toolbarButtonText() const;
    // "Reading the note…" before any text, "Writing…" after; none once the run has ended.
    std::optional<QString> progressText() const;
    // Add to Note, Copy and Listen show once a run ended with text.
    bool showsButtons() const { return !isWorking && !answer.isEmpty(); }
    QString copyButtonText() const;

    static QString modelUnavailableText();
    static QString busyText();
    static QString truncationText();
};

} // namespace pellora
