#pragma once

#include "speech/SpeechSynthesisEngine.h"

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace pellora {

// An engine's voice list: read once on the engine's thread, then handed to anyone who asks
// without making them wait. Thread-safe.
class PublishedVoices {
public:
    explicit PublishedVoices(std::optional<std::vector<SpeechVoice>> voices = std::nullopt)
        : m_voices(std::move(voices))
    {
    }

    // None until published.
    std::optional<std::vector<SpeechVoice>> get() const
    {
        std::lock_guard lock(m_mutex);
        return m_voices;
    }

    // Calls `known` once the list is published: at once on this thread when it already is, else
    // on the thread that publishes it.
    void whenKnown(std::function<void()> known)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_voices) {
                m_waiting.push_back(std::move(known));
                return;
            }
        }
        known();
    }

    // Sets the list; those waiting for the first one are called.
    void publish(std::vector<SpeechVoice> voices)
    {
        std::vector<std::function<void()>> waiting;
        {
            std::lock_guard lock(m_mutex);
            m_voices = std::move(voices);
            waiting.swap(m_waiting);
        }
        for (const std::function<void()>& known : waiting)
            known();
    }

private:
    mutable std::mutex m_mutex; // guards both members below
    std::optional<std::vector<SpeechVoice>> m_voices;
    std::vector<std::function<void()>> m_waiting;
};

} // namespace pellora
