#pragma once

#include "meeting/TranscriptSpeaker.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace pellora {

// A speech chunk cut from a channel: all audio since the previous cut.
struct SpeechChunk {
    std::vector<float> samples;
    bool hasSpeech = false;
    double startTime = 0; // seconds of recording time, estimated backwards from the cut
};

// Collects one source's samples between cuts, measures their loudness and remembers whether
// anyone spoke. append() runs on the capture's thread; everything else on the GUI thread.
// m_mutex guards m_pending, m_pendingHasSpeech and m_latestRMS; it is held for one append, reset,
// level read or cut decision, never while another channel's lock is held.
class AudioChannel {
public:
    explicit AudioChannel(TranscriptSpeaker speaker) : m_speaker(speaker) {}

    TranscriptSpeaker speaker() const { return m_speaker; }

    // Square root of the mean of the squares; 0 for no samples.
    static float rms(std::span<const float> samples);

    // Capture thread. Empty blocks, and every block while not accepting, are ignored.
    void append(std::span<const float> samples);
    // Empties the channel: no samples, no speech, level 0.
    void reset();
    // While false (a paused recording) captured blocks are dropped rather than collected.
    void setAccepting(bool accepting) { m_accepting = accepting; }

    float latestRMS() const;
    // The level meter's reading: latestRMS × 8, at most 1.
    float meterLevel() const;
    std::size_t pendingSampleCount() const;

    // Cuts the pending audio when final is set, at 25 s, or at 6 s or more with a quiet last
    // 0.8 s; none when nothing is pending or no cut is due. `elapsed` is the recording time now.
    std::optional<SpeechChunk> cut(bool final, double elapsed);

private:
    const TranscriptSpeaker m_speaker;
    std::atomic<bool> m_accepting = true;
    mutable std::mutex m_mutex;
    std::vector<float> m_pending;
    bool m_pendingHasSpeech = false;
    float m_latestRMS = 0;
};

} // namespace pellora
