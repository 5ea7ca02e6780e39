/*
 * Buffers one source's samples and hands them out as chunks, at a pause or at a length limit.
 * append() grows the buffer and raises the speech flag; cut() takes both under the same lock and
 * starts afresh, so no sample lands in two chunks.
 */
#include "meeting/AudioChannel.h"

#include "meeting/ChunkingRules.h"

#include <algorithm>
#include <cmath>

namespace pellora {

float AudioChannel::rms(std::span<const float> samples)
{
    if (samples.empty())
        return 0;
    // Summed in double so that a block of n equal samples has exactly their level as its RMS
    // (the threshold comparisons are exact), then returned as float.
    double sum = 0;
    for (const float sample : samples)
        sum += double(sample) * double(sample);
    return float(std::sqrt(sum / double(samples.size())));
}

void AudioChannel::append(std::span<const float> samples)
{
    if (samples.empty() || !m_accepting)
        return;
    // Measured before locking, so the capture thread holds the mutex only for the copy.
    const float level = rms(samples);
    std::lock_guard lock(m_mutex);
    m_pending.insert(m_pending.end(), samples.begin(), samples.end());
    m_latestRMS = level;
    // Only ever raised here: one loud block marks the whole chunk as speech until cut() or reset()
    // clears it.
    if (level > ChunkingRules::speechRMS)
        m_pendingHasSpeech = true;
}

void AudioChannel::reset()
{
    std::lock_guard lock(m_mutex);
    m_pending.clear();
    m_pendingHasSpeech = false;
    m_latestRMS = 0;
}

float AudioChannel::latestRMS() const
{
    std::lock_guard lock(m_mutex);
    return m_latestRMS;
}

float AudioChannel::meterLevel() const
{
    return std::min(latestRMS() * ChunkingRules::meterGain, 1.0f);
}

std::size_t AudioChannel::pendingSampleCount() const
{
    std::lock_guard lock(m_mutex);
    return m_pending.size();
}

std::optional<SpeechChunk> AudioChannel::cut(bool final, double elapsed)
{
    std::lock_guard lock(m_mutex);
    const std::size_t count = m_pending.size();
    if (count == 0)
        return std::nullopt;
    const double seconds = double(count) / ChunkingRules::sampleRate;
    bool due = final || seconds >= ChunkingRules::forcedCutSeconds;
    // The count is tested first because the subtraction below is unsigned and would wrap with a
    // shorter buffer.
    if (!due && count >= ChunkingRules::quietTailSamples && seconds >= ChunkingRules::pauseCutSeconds) {
        const std::span<const float> tail(m_pending.data() + (count - ChunkingRules::quietTailSamples),
                                          ChunkingRules::quietTailSamples);
        due = rms(tail) <= ChunkingRules::speechRMS;
    }
    if (!due)
        return std::nullopt;
    SpeechChunk chunk;
    chunk.samples = std::move(m_pending);
    chunk.hasSpeech = m_pendingHasSpeech;
    // With 96000 samples pending (6 s) at 30 s elapsed, the chunk starts at 24 s. The elapsed time
    // can lag behind the audio, hence the floor of 0.
    chunk.startTime = std::max(0.0, elapsed - seconds);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    m_pending = {};
    m_pendingHasSpeech = false;
    return chunk;
}

} // namespace pellora
