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
    {
        // A stop also ends a pause: the next utterance starts unpaused.
        std::lock_guard lock(m_pauseMutex);
        m_pauseRequested = false;
    }
    m_pauseChanged.notify_all();
    if (m_output)
        m_output->stop();
}

void SpeechSynthesizer::pauseSpeaking()
{
    std::lock_guard lock(m_pauseMutex);
    m_pauseRequested = true;
}

bool SpeechSynthesizer::continueSpeaking()
{
    bool resumed = false;
    {
        // Decided before the held utterance is woken: it may well finish at once.
        std::lock_guard lock(m_pauseMutex);
        resumed = m_pauseRequested && isSpeaking();
        m_pauseRequested = false;
    }
    m_pauseChanged.notify_all();
    return resumed;
}

bool SpeechSynthesizer::pauseRequested()
{
    std::lock_guard lock(m_pauseMutex);
    return m_pauseRequested;
}

bool SpeechSynthesizer::holdWhilePaused(quint64 generation)
{
    std::unique_lock lock(m_pauseMutex);
    m_pauseChanged.wait(lock, [&] { return !m_pauseRequested || stopped(generation); });
    return !stopped(generation);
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
    const size_t total = speech.samples.size();
    bool completed = true;
    for (size_t at = 0; at < total && completed;) {
        size_t count = std::min(piece, total - at);
        if (pauseRequested()) {
            // Pauses fall on word boundaries: what is written up to the next word is heard first.
            const size_t boundary = nextWord < speech.words.size()
                ? size_t(std::max<long long>(speech.words[nextWord].sampleOffset, (long long)at))
                : total;
            if (boundary == at) {
                completed = m_output->drain() && holdWhilePaused(generation);
                continue;
            }
            count = std::min(count, boundary - at);
        }
        // A word is announced as its first samples go out.
        reportHeardWords((long long)at);
        std::span<const float> samples(speech.samples.data() + at, count);
        if (volume < 1.0f) {
            scaled.assign(samples.begin(), samples.end());
            for (float& sample : scaled)
                sample *= volume;
            samples = scaled;
        }
        completed = m_output->write(samples) && !stopped(generation);
        at += count;
    }
    if (completed && utterance.postUtteranceDelayMs > 0) {
        const std::vector<float> silence(size_t(speech.sampleRate) * size_t(utterance.postUtteranceDelayMs) / 1000, 0.0f);
        completed = m_output->write(silence) && !stopped(generation);
    }
    // A pause asked for during the last word holds at the end, before the utterance finishes.
    if (completed && pauseRequested())
        completed = m_output->drain() && holdWhilePaused(generation);
    completed = completed && m_output->drain() && !stopped(generation);
    // A pause that came while the end was being heard holds the end's report too.
    if (completed && pauseRequested())
        completed = holdWhilePaused(generation);
    m_output->close();
    if (!completed)
        return cancel();
    reportHeardWords((long long)speech.samples.size());
    finish();
}

} // namespace pellora
