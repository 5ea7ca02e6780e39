/*
 * Turns the model's status and the typed text into what the chat surface shows and does. The
 * functions keep no state and take what they need as arguments, so they can be called in any
 * order, as often as the surface is redrawn. An empty optional is the answer for "draw nothing" or
 * "send nothing".
 */
#include "chat/ChatViewState.h"

#include "base/Text.h"

namespace pellora::ChatViewState {

std::optional<StatusBanner> statusBanner(const ChatViewModel::ModelStatus& status, bool hasMessages)
{
    using Kind = ChatViewModel::ModelStatus::Kind;
    if (status.kind == Kind::loading)
        return StatusBanner{StatusBanner::Kind::loading, QStringLiteral("Loading AI model...")};
    if (status.kind == Kind::error && hasMessages)
        return StatusBanner{StatusBanner::Kind::error, status.message};
    return std::nullopt;
}

std::optional<ModelStatusRow> modelStatusRow(const ChatViewModel::ModelStatus& status, bool isModelReady)
{
    using Kind = ChatViewModel::ModelStatus::Kind;
    switch (status.kind) {
    case Kind::notLoaded:
        // The other kinds give the same row whatever isModelReady says; it is consulted for
        // notLoaded alone.
        if (isModelReady)
            return std::nullopt;
        return ModelStatusRow{ModelStatusRow::Icon::download,
                              QStringLiteral("Download AI model in Settings for smarter responses")};
    case Kind::loading:
        return ModelStatusRow{ModelStatusRow::Icon::progress, QStringLiteral("Loading AI model...")};
    case Kind::ready:
        return ModelStatusRow{ModelStatusRow::Icon::ready, QStringLiteral("AI model ready")};
    case Kind::error:
        return ModelStatusRow{ModelStatusRow::Icon::error, QStringLiteral("Model error: ") + status.message};
    }
    return std::nullopt;
}

bool isSendEnabled(const QString& inputText) { return !inputText.isEmpty(); }

std::optional<QString> questionToSend(const QString& inputText)
{
    // Trimming serves the test alone: "  hi " is returned with its spaces, while "   " gives
    // nothing even though isSendEnabled accepts it.
    if (text::trimmedWhitespace(inputText).isEmpty())
        return std::nullopt;
    return inputText;
}

bool returnSends(const QString& inputText, bool isGenerating)
{
    return !inputText.isEmpty() && !isGenerating;
}

QStringList suggestions()
{
    return {QStringLiteral("What are my tasks?"), QStringLiteral("Summarize my meetings"),
            QStringLiteral("What did I write this week?")};
}

} // namespace pellora::ChatViewState
