#pragma once

// What the speech benchmarks share: decoding options capped for random weights, and the plain
// whisper.cpp settings our recogniser layer derives from them, written out by hand.

#include "speech/DecodingOptions.h"

#include <whisper.h>

namespace pellora::bench {

// Random weights never meet the quality thresholds, so uncapped they would decode every window's
// full token budget once per temperature step; both sides of a comparison use the same cap.
inline DecodingOptions cappedForRandomWeights(DecodingOptions options, int threads)
{
    options.threadCount = threads;
    options.sampleLength = 32;
    options.temperatureFallbackCount = 0;
    return options;
}

inline whisper_full_params plainWhisperParams(const DecodingOptions& o)
{
    whisper_full_params p = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    p.n_threads = o.threadCount.value_or(p.n_threads);
    p.no_timestamps = o.withoutTimestamps;
    p.print_special = p.print_progress = p.print_realtime = p.print_timestamps = false;
    p.language = "en";
    p.suppress_blank = o.suppressBlank;
    p.temperature = o.temperature;
    p.temperature_inc = 0.0f;
    p.entropy_thold = *o.compressionRatioThreshold;
    p.logprob_thold = *o.logProbThreshold;
    p.no_speech_thold = *o.noSpeechThreshold;
    p.greedy.best_of = o.topK;
    p.max_tokens = o.sampleLength;
    return p;
}

} // namespace pellora::bench
