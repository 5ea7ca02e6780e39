#pragma once

#include "speech/SpeechSynthesisEngine.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace pellora {

// One utterance's sound on its way from the engine to the speakers. The engine appends samples,
// and the words that start in them, as it makes them; the synthesizer plays what has arrived
// while the rest is still being made, so a long text starts to sound at once. The engine keeps
// only a few seconds ahead of the reader (isFarAhead, whenWanted), so a long text holds little
// memory and the engine is free for other speech meanwhile. Either side may be on any thread.
class SpeechStream {
public:
    // Seconds of unread sound past which the engine may stop, and below which it is asked for
    // more.
    static constexpr int farAheadSeconds = 10;
    static constexpr int wantedBelowSeconds = 5;

    // What has arrived so far.
    struct Extent {
        int sampleRate = 0;
        long long samples = 0;  // every sample appended, read or not
        bool finished = false;  // the engine has made all of it
        bool cancelled = false; // the reader wants no more
    };

    // The engine's side. The rate comes before the first samples.
    void setSampleRate(int sampleRate);
    // Adds samples and the words starting in them (offsets from the utterance's start). False
    // once the reader has cancelled: the engine stops making the rest.
    bool append(std::span<const float> samples, std::span<const SpokenWord> words = {});
    // Nothing more will come.
    void finish();
    // The reader has farAheadSeconds of sound still to read: the engine may stop at a good
    // place and go on when whenWanted calls.
    bool isFarAhead() const;
    // Calls `more` once the reader is down to wantedBelowSeconds of sound or has cancelled: at
    // once on this thread when it already is, else on the reader's thread.
    void whenWanted(std::function<void()> more);

    // The reader's side (one reader at a time). Waits until there are samples past `position`,
    // or the stream is finished or cancelled; the second one also returns when the deadline
    // passes.
    Extent waitPast(long long position);
    Extent waitPast(long long position, std::chrono::steady_clock::time_point deadline);
    // What has arrived by now, without waiting.
    Extent extent() const;
    // Takes the next unread samples in order, as many as `into` holds (they must have arrived).
    void read(std::span<float> into);
    // The words that have arrived, from the index `from` on, added to `into`.
    void appendWordsFrom(size_t from, std::vector<SpokenWord>& into) const;
    // Any thread: the engine stops at its next append and a waiting reader wakes.
    void cancel();
    bool isCancelled() const;

private:
    // Guards every member below; m_changed tells a waiting reader of any change.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_sampleRate = 0;
    // The samples from m_forgotten on; those before m_readIndex have been read.
    std::vector<float> m_samples;
    size_t m_readIndex = 0;
    long long m_forgotten = 0;
    std::vector<SpokenWord> m_words;
    bool m_finished = false;
    bool m_cancelled = false;
    std::optional<long long> m_readerWaitsPast; // the position a waiting reader waits to pass
    std::function<void()> m_whenWanted;

    // All with m_mutex held.
    bool hasNewsPast(long long position) const;
    Extent extentHeld() const;
    long long unreadHeld() const { return (long long)(m_samples.size() - m_readIndex); }
    bool isWantedHeld() const { return m_cancelled || unreadHeld() < (long long)wantedBelowSeconds * m_sampleRate; }
};

} // namespace pellora
