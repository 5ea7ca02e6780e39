#pragma once

#include <QString>

#include <array>
#include <optional>

namespace pellora {

// The four reading speeds, stored under "readAloudSpeed" by their raw values.
enum class ReadAloudSpeed { slow, normal, fast, faster };

inline constexpr std::array<ReadAloudSpeed, 4> allReadAloudSpeeds{ReadAloudSpeed::slow, ReadAloudSpeed::normal,
                                                                   ReadAloudSpeed::fast, ReadAloudSpeed::faster};

QString rawValue(ReadAloudSpeed speed);
// Exactly one of the four raw values; anything else is none.
std::optional<ReadAloudSpeed> readAloudSpeedFromRaw(const QString& raw);
// "Slow", "Normal", "Fast", "Faster".
QString label(ReadAloudSpeed speed);
// The utterance rate on a scale where 0.5 is the synthesizer's ordinary pace.
float utteranceRate(ReadAloudSpeed speed);
// That rate in the words per minute the synthesis engine takes (its ordinary pace at 0.5).
int wordsPerMinute(ReadAloudSpeed speed);

} // namespace pellora
