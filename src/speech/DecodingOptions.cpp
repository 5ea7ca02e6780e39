/*
 * Builds the option presets by value, so a caller may alter its copy freely. The first relies on
 * the member initialisers; the chunk preset writes its values out, so changed initialisers leave
 * those alone.
 */
#include "speech/DecodingOptions.h"

namespace pellora {

DecodingOptions DecodingOptions::recognizerDefaults()
{
    return DecodingOptions{};
}

DecodingOptions DecodingOptions::chunkTranscription()
{
    DecodingOptions options;
    options.language = QStringLiteral("en");
    options.temperature = 0.0f;
    options.temperatureIncrementOnFallback = 0.2f;
    options.temperatureFallbackCount = 5;
    options.sampleLength = 224;
    options.topK = 5;
    options.withoutTimestamps = true;
    options.wordTimestamps = false;
    options.suppressBlank = false;
    options.compressionRatioThreshold = 2.4f;
    options.logProbThreshold = -1.0f;
    options.firstTokenLogProbThreshold = -1.5f;
    options.noSpeechThreshold = 0.6f;
    return options;
}

DecodingOptions DecodingOptions::fileTranscription()
{
    // Starts from the chunk preset, so an edit there changes files too, except for timestamps.
    DecodingOptions options = chunkTranscription();
    options.withoutTimestamps = false;
    return options;
}

} // namespace pellora
