#include "speech/SpeechSynthesizer.h"

#include "platform/AudioDeviceFailure.h"
#include "speech/SpeechStream.h"

#include <QScopeGuard>

#include <algorithm>
#include <optional>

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
    {
        std::lock_guard lock(m_streamMutex);
        if (m_currentStream)
            m_currentStream->cancel();
    }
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

void SpeechSynthesizer::setCurrentStream(std::shared_ptr<SpeechStream> stream)
{
    std::lock_guard lock(m_streamMutex);
    m_currentStream = std::move(stream);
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

    // Played while the engine makes the rest, so a long text sounds at once. A stop cancels the
    // stream, which wakes the wait below and ends the engine's work.
    const auto stream = std::make_shared<SpeechStream>();
    setCurrentStream(stream);
    const auto release = qScopeGuard([&] {
        stream->cancel();
        setCurrentStream(nullptr);
    });
    if (stopped(generation))
        return cancel();
    if (m_engine)
        m_engine->synthesize(utterance.text, utterance.voiceIdentifier, utterance.wordsPerMinute, stream);
    else
        stream->finish();

    SpeechStream::Extent extent = stream->waitPast(0);
    if (stopped(generation))
        return cancel();
    if (m_delegate.didStart)
        m_delegate.didStart(id);
    const int sampleRate = extent.sampleRate;
    if (extent.samples == 0 || sampleRate <= 0 || !m_output)
        return finish();

    try {
        m_output->open(sampleRate);
    } catch (const AudioDeviceFailure&) {
        // Nowhere to play it: the utterance ends as spoken, so its caller goes on.
        return finish();
    }
    if (stopped(generation)) {
        m_output->close();
        return cancel();
    }

    std::vector<SpokenWord> words;
    std::vector<float> piece;
    const float volume = std::clamp(utterance.volume, 0.0f, 1.0f);
    size_t nextWord = 0;
    const auto reportHeardWords = [&](long long upTo) {
        while (nextWord < words.size() && words[nextWord].sampleOffset <= upTo) {
            if (m_delegate.willSpeakRange)
                m_delegate.willSpeakRange(id, words[nextWord].range);
            ++nextWord;
        }
    };

    const long long pieceLength = std::max(1, sampleRate / kPiecesPerSecond);
    long long at = 0;
    bool completed = true;
    while (completed) {
        extent = stream->waitPast(at);
        stream->appendWordsFrom(words.size(), words);
        if (stopped(generation) || extent.cancelled) {
            completed = false;
            break;
        }
        if (at >= extent.samples)
            break; // finished, and all of it written
        long long count = std::min(pieceLength, extent.samples - at);
        if (pauseRequested()) {
            // Pauses fall on word boundaries: what is written up to the next word is heard first.
            // A next word not made yet lies past what has arrived, which is written meanwhile.
            std::optional<long long> boundary;
            if (nextWord < words.size())
                boundary = std::max(words[nextWord].sampleOffset, at);
            else if (extent.finished)
                boundary = extent.samples;
            if (boundary == at) {
                completed = m_output->drain() && holdWhilePaused(generation);
                continue;
            }
            if (boundary)
                count = std::min(count, *boundary - at);
        }
        // A word is announced as its first samples go out.
        reportHeardWords(at);
        piece.resize(size_t(count));
        stream->read(piece);
        if (volume < 1.0f) {
            for (float& sample : piece)
                sample *= volume;
        }
        completed = m_output->write(piece) && !stopped(generation);
        at += count;
    }
    if (completed && utterance.postUtteranceDelayMs > 0) {
        const std::vector<float> silence(size_t(sampleRate) * size_t(utterance.postUtteranceDelayMs) / 1000, 0.0f);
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
    reportHeardWords(at);
    finish();
}

} // namespace pellora
