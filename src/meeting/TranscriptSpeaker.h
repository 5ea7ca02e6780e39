#pragma once

#include <QString>

#include <optional>

namespace pellora {

// Who spoke a stretch of a transcript; the raw value is the label shown.
enum class TranscriptSpeaker {
    you,     // "You": the microphone, the user
    others,  // "Others": the system audio, the other participants
    unknown, // "Speaker": a transcribed file, whose speakers are not told apart
};

QString rawValue(TranscriptSpeaker speaker);
// Exactly "You", "Others" or "Speaker" (case-sensitive); none for any other text.
std::optional<TranscriptSpeaker> transcriptSpeakerFromRawValue(const QString& raw);

} // namespace pellora
