#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace pellora {

// The two English-only speech-model sizes, stored by raw value under "whisperModelSize".
enum class WhisperModelSize { tiny, small };

QString rawValue(WhisperModelSize size);
// Exactly "tiny.en" or "small.en" (case-sensitive); none for any other text.
std::optional<WhisperModelSize> whisperModelSizeFromRawValue(const QString& raw);
// Every size, in the order tiny, small.
QList<WhisperModelSize> allWhisperModelSizes();

} // namespace pellora
