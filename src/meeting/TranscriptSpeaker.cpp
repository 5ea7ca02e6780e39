/*
 * Converts speakers to their labels and back; the way back compares against rawValue(), so both
 * directions use the same labels.
 */
#include "meeting/TranscriptSpeaker.h"

namespace pellora {

QString rawValue(TranscriptSpeaker speaker)
{
    switch (speaker) {
    case TranscriptSpeaker::you:
        return QStringLiteral("You");
    case TranscriptSpeaker::others:
        return QStringLiteral("Others");
    case TranscriptSpeaker::unknown:
        return QStringLiteral("Speaker");
    }
    return QStringLiteral("Speaker");
}

std::optional<TranscriptSpeaker> transcriptSpeakerFromRawValue(const QString& raw)
{
    // A new enumerator must join this list too, or its label would give nullopt.
    for (const TranscriptSpeaker speaker : {TranscriptSpeaker::you, TranscriptSpeaker::others, TranscriptSpeaker::unknown}) {
        if (raw == rawValue(speaker))
            return speaker;
    }
    return std::nullopt;
}

} // namespace pellora
