/*
 * Turns the way a run ended into the sheet's wording, and the current flags into button and
 * progress texts. Streamed text gathers in the answer while the run works; finish then ends the
 * run and either hands back an announcement or stores a problem to show. The text getters read
 * that state afresh on each call, so they follow it without being told.
 */
#include "chat/NoteAssistantSheetState.h"

namespace pellora {

std::optional<QString> NoteAssistantSheetState::finish(const NoteAssistantOutcome& outcome,
                                                      NoteAssistantAction action)
{
    // Cleared before the outcome is looked at, so every ending, failures included, turns Stop into
    // Close and removes the progress text.
    isWorking = false;
    switch (outcome.kind) {
    case NoteAssistantOutcome::Kind::finished:
        return action.heading() + QStringLiteral(" ready");
    case NoteAssistantOutcome::Kind::modelUnavailable:
        problem = modelUnavailableText();
        break;
    case NoteAssistantOutcome::Kind::busy:
        problem = busyText();
        break;
    // The answer is left alone, so text that arrived before a failure stays beside the problem and
    // still gets its buttons.
    case NoteAssistantOutcome::Kind::failed:
        problem = outcome.message;
        break;
    }
    return std::nullopt;
}

QString NoteAssistantSheetState::toolbarButtonText() const
{
    return isWorking ? QStringLiteral("Stop") : QStringLiteral("Close");
}

std::optional<QString> NoteAssistantSheetState::progressText() const
{
    if (!isWorking)
        return std::nullopt;
    return answer.isEmpty() ? QStringLiteral("Reading the note…") : QStringLiteral("Writing…");
}

QString NoteAssistantSheetState::copyButtonText() const
{
    return didCopy ? QStringLiteral("Copied") : QStringLiteral("Copy");
}

QString NoteAssistantSheetState::modelUnavailableText()
{
    return QStringLiteral(
        "Download the AI model in Settings to use this. It runs on this device, so your notes never leave it.");
}

QString NoteAssistantSheetState::busyText()
{
    return QStringLiteral("The assistant is busy answering in Chat. Try again in a moment.");
}

QString NoteAssistantSheetState::truncationText()
{
    return QStringLiteral("This note is long, so only the first part of it was read. The assistant runs entirely on "
                          "this device and can take in a limited amount at a time.");
}

} // namespace pellora
