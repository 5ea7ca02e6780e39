#pragma once

#include "speech/SpeechSynthesisEngine.h"

#include <QRegularExpression>

#include <mutex>

namespace pellora::test {

// A synthesis engine with scripted voices whose speech lasts a tenth of a second per UTF-16
// unit at 1,000 samples a second, each word starting where its first unit is "spoken".
class ScriptedSynthesisEngine final : public SpeechSynthesisEngine {
public:
    static constexpr int sampleRate = 1000;
    static constexpr int samplesPerUnit = 100;

    explicit ScriptedSynthesisEngine(std::vector<SpeechVoice> voices = {}) : m_voices(std::move(voices)) {}

    std::vector<SpeechVoice> voices() override
    {
        std::lock_guard lock(m_mutex);
        return m_voices;
    }
    void setVoices(std::vector<SpeechVoice> voices)
    {
        std::lock_guard lock(m_mutex);
        m_voices = std::move(voices);
    }
    // The voice each synthesis asked for, in order.
    std::vector<QString> requestedVoices()
    {
        std::lock_guard lock(m_mutex);
        return m_requested;
    }

    // The rate each synthesis asked for, in order.
    std::vector<int> requestedRates()
    {
        std::lock_guard lock(m_mutex);
        return m_requestedRates;
    }

    SynthesizedSpeech synthesize(const QString& text, const QString& voiceIdentifier, int wordsPerMinute) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_requested.push_back(voiceIdentifier);
            m_requestedRates.push_back(wordsPerMinute);
        }
        SynthesizedSpeech speech;
        speech.sampleRate = sampleRate;
        speech.samples.assign(size_t(text.size()) * samplesPerUnit, 0.1f);
        static const QRegularExpression word(QStringLiteral("\\S+"));
        for (auto it = word.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            speech.words.push_back({TextRange{match.capturedStart(), match.capturedLength()},
                                    (long long)match.capturedStart() * samplesPerUnit});
        }
        return speech;
    }

private:
    std::mutex m_mutex;
    std::vector<SpeechVoice> m_voices;
    std::vector<QString> m_requested;
    std::vector<int> m_requestedRates;
};

} // namespace pellora::test
