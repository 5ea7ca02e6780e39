#include "speech/SpeechSynthesizer.h"

#include "platform/AudioDeviceFailure.h"

#include <algorithm>

namespace pellora {

namespace {

// A twentieth of a second per write: stops and word reports are never later than that.
constexpr int kPiecesPerSecond = 20;

} // namespace

SpeechSynthesizer::SpeechSynthesizer(std::shared_ptr<SpeechSynthesisEngine> engine, AudioOutputFactory makeOutput,
                                     Delegate delegate)
    : m_engine(std::move(engine))
    , m_output(makeOutput ? makeOutput() : nullptr)
    , m_delegate(std::move(delegate))
{
}

SpeechSynthesizer::~SpeechSynthesizer()
{
    stopSpeaking();
    m_worker.shutdown(SerialExecutor::Mode::finishQueued);
}

SpeechSynthesizer::UtteranceID SpeechSynthesizer::speak(Utterance utterance)
{
    const UtteranceID id = m_nextID++;
    const quint64 generation = m_stopGeneration.load();
    ++m_pending;
    const bool queued = m_worker.post([this, id, utterance = std::move(utterance), generation] {
        run(id, utterance, generation);
        --m_pending;
    });
    if (!queued) {
        --m_pending;
        if (m_delegate.didCancel)
            m_delegate.didCancel(id);
    }
    return id;
}

void SpeechSynthesizer::stopSpeaking()
{
    // The generation first, so that an utterance opening its output after this sees the stop.
    ++m_stopGeneration;
    if (m_output)
        m_output->stop();
}

void SpeechSynthesizer::run(UtteranceID id, const Utterance& utterance, quint64 generation)
{
    const auto cancel = [&] {
        if (m_delegate.didCancel)
            m_delegate.didCancel(id);
    };
    const auto finish = [&] {
        if (m_delegate.didFinish)
            m_delegate.didFinish(id);
    };
    if (stopped(generation))
        return cancel();

    const SynthesizedSpeech speech = m_engine ? m_engine->synthesize(utterance.text, utterance.voiceIdentifier,
                                                                      utterance.wordsPerMinute)
                                              : SynthesizedSpeech{};
    if (stopped(generation))
        return cancel();
    if (m_delegate.didStart)
        m_delegate.didStart(id);
    if (speech.samples.empty() || speech.sampleRate <= 0 || !m_output)
        return finish();

    try {
        m_output->open(speech.sampleRate);
    } catch (const AudioDeviceFailure&) {
        // Nowhere to play it: the utterance ends as spoken, so its caller goes on.
        return finish();
    }
    if (stopped(generation)) {
        m_output->close();
        return cancel();
    }

    std::vector<float> scaled;
    const float volume = std::clamp(utterance.volume, 0.0f, 1.0f);
    size_t nextWord = 0;
    const auto reportHeardWords = [&](long long upTo) {
        while (nextWord < speech.words.size() && speech.words[nextWord].sampleOffset <= upTo) {
            if (m_delegate.willSpeakRange)
                m_delegate.willSpeakRange(id, speech.words[nextWord].range);
            ++nextWord;
        }
    };

    const size_t piece = size_t(std::max(1, speech.sampleRate / kPiecesPerSecond));
    bool completed = true;
    for (size_t at = 0; at < speech.samples.size() && completed; at += piece) {
        // A word is announced as its first samples go out.
        reportHeardWords((long long)at);
        const size_t count = std::min(piece, speech.samples.size() - at);
        std::span<const float> samples(speech.samples.data() + at, count);
        if (volume < 1.0f) {
            scaled.assign(samples.begin(), samples.end());
            for (float& sample : scaled)
                sample *= volume;
            samples = scaled;
        }
        completed = m_output->write(samples) && !stopped(generation);
    }
    completed = completed && m_output->drain() && !stopped(generation);
    m_output->close();
    if (!completed)
        return cancel();
    reportHeardWords((long long)speech.samples.size());
    finish();
}

} // namespace pellora
