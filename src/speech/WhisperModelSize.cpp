/*
 * Turns sizes into their raw texts and back; the way back compares against rawValue, so the two
 * directions cannot disagree.
 */
#include "speech/WhisperModelSize.h"

namespace pellora {

QString rawValue(WhisperModelSize size)
{
    switch (size) {
    case WhisperModelSize::tiny:
        return QStringLiteral("tiny.en");
    case WhisperModelSize::small:
        return QStringLiteral("small.en");
    }
    return QStringLiteral("tiny.en");
}

std::optional<WhisperModelSize> whisperModelSizeFromRawValue(const QString& raw)
{
    for (const WhisperModelSize size : allWhisperModelSizes()) {
        if (raw == rawValue(size))
            return size;
    }
    return std::nullopt;
}

// The reverse lookup walks this list, so a size missing here could not be read back from its text.
QList<WhisperModelSize> allWhisperModelSizes()
{
    return {WhisperModelSize::tiny, WhisperModelSize::small};
}

} // namespace pellora
