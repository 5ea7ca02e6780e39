#pragma once

#include <QString>

#include <vector>

namespace pellora {

// One stretch of recognised speech with its place in the audio, in seconds from its start.
struct TranscriptionSegment {
    double start = 0;
    double end = 0;
    QString text;
};

// What one transcription of a piece of audio gives: its whole text (the segments' texts in
// order, trimmed) and the timed segments it is made of.
struct TranscriptionResult {
    QString text;
    std::vector<TranscriptionSegment> segments;
};

} // namespace pellora
