#pragma once

#include "base/SerialExecutor.h"
#include "base/TextRange.h"
#include "platform/AudioOutput.h"
#include "speech/SpeechSynthesisEngine.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace pellora {

class SpeechStream;

// Speaks utterances one after another through an audio output, reporting each utterance's
// start, the word about to be heard, and its end (finished or cancelled). The work and every
// report run on the synthesizer's own thread; receivers hop to their own thread themselves.
class SpeechSynthesizer {
public:
    struct Utterance {
        QString text;
        QString voiceIdentifier; // empty: the engine's default voice
        int wordsPerMinute = 0;  // 0: the engine's default rate
        float volume = 1.0f;
        int postUtteranceDelayMs = 0; // silence after the words, before the utterance finishes
    };
    using UtteranceID = quint64;

    // Any of them may be empty. Called on the synthesizer's thread.
    struct Delegate {
        std::function<void(UtteranceID)> didStart;
        std::function<void(UtteranceID, TextRange)> willSpeakRange;
        std::function<void(UtteranceID)> didFinish;
        std::function<void(UtteranceID)> didCancel;
    };

    SpeechSynthesizer(std::shared_ptr<SpeechSynthesisEngine> engine, AudioOutputFactory makeOutput, Delegate delegate);
    // Stops speaking; every utterance not yet ended reports its cancellation before it returns.
    ~SpeechSynthesizer();
    SpeechSynthesizer(const SpeechSynthesizer&) = delete;
    SpeechSynthesizer& operator=(const SpeechSynthesizer&) = delete;

    // Any thread. Queues the utterance behind the ones already queued.
    UtteranceID speak(Utterance utterance);
    // Any thread. Silences the current utterance at once and cancels the queued ones; each
    // reports didCancel.
    void stopSpeaking();
    // Any thread. Pauses the current utterance (or the next one to start) at its next word
    // boundary, or at its end, before it reports that it finished.
    void pauseSpeaking();
    // Any thread. Lets a paused utterance go on where it stopped; false when there was nothing
    // to continue (no pause asked for, or nothing left to speak).
    bool continueSpeaking();
    // An utterance is being spoken or waits its turn.
    bool isSpeaking() const { return m_pending > 0; }

private:
    void run(UtteranceID id, const Utterance& utterance, quint64 generation);
    bool stopped(quint64 generation) const { return m_stopGeneration.load() != generation; }
    bool pauseRequested();
    // Waits while a pause is asked for; false when the utterance was stopped meanwhile.
    bool holdWhilePaused(quint64 generation);
    void setCurrentStream(std::shared_ptr<SpeechStream> stream);

    std::shared_ptr<SpeechSynthesisEngine> m_engine;
    std::unique_ptr<AudioOutput> m_output; // written on the worker; stop() from any thread
    Delegate m_delegate;
    std::atomic<quint64> m_nextID = 1;
    std::atomic<quint64> m_stopGeneration = 0; // each stopSpeaking() ends what was asked before it
    std::atomic<int> m_pending = 0;
    // Guards m_pauseRequested; m_pauseChanged wakes a held utterance on continue or stop.
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseChanged;
    bool m_pauseRequested = false;
    // Guards m_currentStream: the sound of the utterance being played, which a stop cancels.
    std::mutex m_streamMutex;
    std::shared_ptr<SpeechStream> m_currentStream;
    SerialExecutor m_worker; // last: its jobs use everything above
};

} // namespace pellora
