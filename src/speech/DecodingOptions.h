#pragma once

#include <QString>

#include <optional>

namespace pellora {

// What a transcription asks of the recogniser. Unset members leave the recogniser's own
// default in place; the presets below spell out the settings callers rely on.
struct DecodingOptions {
    QString language = QStringLiteral("en"); // empty: detect the language
    bool translate = false;                   // task translate instead of transcribe
    float temperature = 0.0f;
    float temperatureIncrementOnFallback = 0.2f;
    int temperatureFallbackCount = 5;         // 0: no fallback
    int sampleLength = 224;                   // most tokens decoded per window
    int topK = 5;                             // candidates kept when sampling above temperature 0
    bool withoutTimestamps = false;
    bool wordTimestamps = false;
    bool suppressBlank = false;
    std::optional<float> compressionRatioThreshold = 2.4f;
    std::optional<float> logProbThreshold = -1.0f;
    std::optional<float> firstTokenLogProbThreshold = -1.5f;
    std::optional<float> noSpeechThreshold = 0.6f;
    // None: a small team on the processors the machine leaves free at the start of each job, so
    // a recording's last chunk never waits behind a busy machine's other work.
    std::optional<int> threadCount;

    // The recogniser's defaults, used when a caller passes no options (voice notes).
    static DecodingOptions recognizerDefaults();
    // One speech chunk of a recording: English, no timestamps.
    static DecodingOptions chunkTranscription();
    // A whole audio or movie file: as a chunk, but with timed segments.
    static DecodingOptions fileTranscription();
};

} // namespace pellora
