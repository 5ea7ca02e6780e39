#pragma once

#include <cstddef>

namespace pellora::ChunkingRules {

// Both sources deliver 16 kHz mono float samples; durations are sample counts over this rate.
inline constexpr int sampleRate = 16000;
// A block with an RMS above this is speech; a tail at or below it is silence.
inline constexpr float speechRMS = 0.01f;
// The tail whose quiet allows a cut at a pause (0.8 s); no pause cut with fewer samples pending.
inline constexpr std::size_t quietTailSamples = 12800;
// Least pending audio for a cut at a pause, and the length at which a chunk is cut whatever it holds.
inline constexpr double pauseCutSeconds = 6.0;
inline constexpr double forcedCutSeconds = 25.0;
// RMS to meter level; the level is capped at 1.
inline constexpr float meterGain = 8.0f;
// What the microphone capture keeps of its own buffer after each tick (1 s).
inline constexpr std::size_t microphoneKeptSamples = 16000;
inline constexpr int tickMilliseconds = 500;

} // namespace pellora::ChunkingRules
