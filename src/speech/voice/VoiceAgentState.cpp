/*
 * Translates dialogue states and styles into stored words, groups of states and status lines. When
 * a turn ends, the dialogue uses isListening() to see whether there is a take to end and
 * processingPartner() for the state that follows. voiceAgentStatusText() puts the quick style's
 * own lines first and falls back on statusText(). Nothing here changes a state, and only
 * currentVoiceNoteStyle() reads anything beyond its input, namely the shared settings.
 */
#include "speech/voice/VoiceAgentState.h"

#include "base/Settings.h"

namespace pellora {

QString rawValue(VoiceNoteStyle style)
{
    // Must stay in step with voiceNoteStyleFromRaw(), or a style written with this word would not
    // be read back.
    return style == VoiceNoteStyle::guided ? QStringLiteral("guided") : QStringLiteral("quick");
}

std::optional<VoiceNoteStyle> voiceNoteStyleFromRaw(const QString& raw)
{
    if (raw == QLatin1String("quick"))
        return VoiceNoteStyle::quick;
    if (raw == QLatin1String("guided"))
        return VoiceNoteStyle::guided;
    // Matching is exact, so "Guided" gives none and the caller decides what that means.
    return std::nullopt;
}

VoiceNoteStyle currentVoiceNoteStyle()
{
    // An empty or unknown setting means quick here, where voiceNoteStyleFromRaw() would give none.
    return Settings::shared().voiceNoteStyle() == QLatin1String("guided") ? VoiceNoteStyle::guided
                                                                            : VoiceNoteStyle::quick;
}

bool VoiceAgentState::isListening() const
{
    return kind == Kind::listeningTitle || kind == Kind::listeningBody || kind == Kind::listeningCommand;
}

bool VoiceAgentState::isWorking() const
{
    // The greeting and the two confirm states are left out: a prompt or the start is under way
    // then, not work on a take.
    return kind == Kind::processingTitle || kind == Kind::processingBody || kind == Kind::processingCommand
        || kind == Kind::saving;
}

VoiceAgentState VoiceAgentState::processingPartner() const
{
    switch (kind) {
    case Kind::listeningTitle:
        return of(Kind::processingTitle);
    case Kind::listeningBody:
        return of(Kind::processingBody);
    case Kind::listeningCommand:
        return of(Kind::processingCommand);
    default:
        return *this;
    }
}

QString VoiceAgentState::statusText() const
{
    switch (kind) {
    case Kind::error:
        return message;
    case Kind::idle:
        return QString();
    case Kind::greeting:
        return QStringLiteral("Starting...");
    case Kind::listeningTitle:
        return QStringLiteral("Listening for title... pause when done");
    case Kind::processingTitle:
        return QStringLiteral("Processing title...");
    case Kind::confirmTitle:
        return QStringLiteral("Title captured");
    case Kind::listeningBody:
        return QStringLiteral("Listening for note body... pause when done");
    case Kind::processingBody:
        return QStringLiteral("Processing body...");
    case Kind::confirmBody:
        return QStringLiteral("Body captured");
    case Kind::listeningCommand:
        return QStringLiteral("Listening for command... pause when done");
    case Kind::processingCommand:
        return QStringLiteral("Processing command...");
    case Kind::saving:
        return QStringLiteral("Saving note...");
    }
    // The switch names each kind and has no default, so a compiler can warn about a kind added
    // later; this line covers a value outside the enum.
    return QString();
}

QString voiceAgentStatusText(const VoiceAgentState& state, VoiceNoteStyle style)
{
    if (style == VoiceNoteStyle::quick) {
        switch (state.kind) {
        case VoiceAgentState::Kind::greeting:
            return QStringLiteral("Getting ready…");
        case VoiceAgentState::Kind::listeningBody:
            return QStringLiteral("Listening. Tap Done when you have finished, or just stop talking.");
        case VoiceAgentState::Kind::processingBody:
            return QStringLiteral("Writing it down…");
        case VoiceAgentState::Kind::saving:
            // Already in the past tense, because saveNote() enters this state after handing the
            // note over.
            return QStringLiteral("Saved");
        default:
            break;
        }
    }
    // Reached by the guided style and by quick-style kinds without a line above; an error thus
    // shows its own message in both.
    return state.statusText();
}

} // namespace pellora
