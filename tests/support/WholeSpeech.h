#pragma once

#include "speech/SpeechStream.h"
#include "speech/SpeechSynthesisEngine.h"

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace pellora::test {

// One utterance's sound, whole.
struct SynthesizedSpeech {
    int sampleRate = 0;
    std::vector<float> samples;
    std::vector<SpokenWord> words;
};

// Reads the stream to its end as a player would, as the sound comes (up to half a minute); none
// when it took longer.
inline std::optional<SynthesizedSpeech> readWhole(SpeechStream& stream)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    SynthesizedSpeech speech;
    for (;;) {
        const SpeechStream::Extent extent = stream.waitPast((long long)speech.samples.size(), deadline);
        const size_t read = speech.samples.size();
        speech.samples.resize(size_t(extent.samples));
        stream.read(std::span<float>(speech.samples).subspan(read));
        if (extent.finished) {
            speech.sampleRate = extent.sampleRate;
            stream.appendWordsFrom(0, speech.words);
            return speech;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            stream.cancel();
            return std::nullopt;
        }
    }
}

// The engine speaking the whole text, read as it comes.
inline std::optional<SynthesizedSpeech> synthesizeWhole(SpeechSynthesisEngine& engine, const QString& text,
                                                         const QString& voiceIdentifier = {}, int wordsPerMinute = 0)
{
    const auto stream = std::make_shared<SpeechStream>();
    engine.synthesize(text, voiceIdentifier, wordsPerMinute, stream);
    return readWhole(*stream);
}

// Waits (up to half a minute) until the engine has read its voices; none when it has not.
inline std::optional<std::vector<SpeechVoice>> knownVoices(SpeechSynthesisEngine& engine)
{
    auto known = std::make_shared<std::promise<void>>();
    std::future<void> arrival = known->get_future();
    engine.whenVoicesKnown([known] { known->set_value(); });
    arrival.wait_for(std::chrono::seconds(30));
    return engine.voices();
}

} // namespace pellora::test
