#pragma once

#include "speech/EspeakSynthesisEngine.h"
#include "support/WholeSpeech.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

namespace pellora::test {

// Mono samples at one rate resampled to another by linear interpolation: good enough to feed
// synthetic speech to a recogniser.
inline std::vector<float> resampled(const std::vector<float>& samples, int fromRate, int toRate)
{
    if (samples.empty() || fromRate <= 0 || toRate <= 0)
        return {};
    const size_t count = size_t(double(samples.size()) * toRate / fromRate);
    std::vector<float> out(count);
    for (size_t i = 0; i < count; ++i) {
        const double at = double(i) * fromRate / toRate;
        const size_t left = std::min(samples.size() - 1, size_t(at));
        const size_t right = std::min(samples.size() - 1, left + 1);
        const float t = float(at - double(left));
        out[i] = samples[left] * (1.0f - t) + samples[right] * t;
    }
    return out;
}

// espeak-ng speaking the text, as 16 kHz mono float, repeated or cut to exactly `seconds` when
// given (silence-padded if the speech is shorter than one repetition).
inline std::vector<float> spokenAudio16k(const QString& text, double seconds = 0)
{
    const std::optional<SynthesizedSpeech> speech = synthesizeWhole(*espeakSynthesisEngine(), text);
    if (!speech)
        return {};
    std::vector<float> once = resampled(speech->samples, speech->sampleRate, 16000);
    if (seconds <= 0 || once.empty())
        return once;
    const size_t wanted = size_t(seconds * 16000);
    std::vector<float> out;
    out.reserve(wanted);
    while (out.size() < wanted)
        out.insert(out.end(), once.begin(), once.begin() + std::ptrdiff_t(std::min(once.size(), wanted - out.size())));
    return out;
}

} // namespace pellora::test
