#pragma once

#include "speech/PublishedVoices.h"
#include "speech/SpeechStream.h"
#include "speech/SpeechSynthesisEngine.h"

#include <QRegularExpression>

#include <mutex>

namespace pellora::test {

// A synthesis engine with scripted voices whose speech lasts a tenth of a second per UTF-16
// unit at 1,000 samples a second, each word starting where its first unit is "spoken". It
// speaks at once, on the caller's thread. Its voices are known from the start unless it is made
// with none known; setVoices() then makes them known.
class ScriptedSynthesisEngine final : public SpeechSynthesisEngine {
public:
    static constexpr int sampleRate = 1000;
    static constexpr int samplesPerUnit = 100;

    explicit ScriptedSynthesisEngine(std::optional<std::vector<SpeechVoice>> voices = std::vector<SpeechVoice>{})
        : m_voices(std::move(voices))
    {
    }

    std::optional<std::vector<SpeechVoice>> voices() override { return m_voices.get(); }
    void whenVoicesKnown(std::function<void()> known) override { m_voices.whenKnown(std::move(known)); }
    // Replaces the voices; the first list to arrive calls those waiting for one.
    void setVoices(std::vector<SpeechVoice> voices) { m_voices.publish(std::move(voices)); }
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

    void synthesize(const QString& text, const QString& voiceIdentifier, int wordsPerMinute,
                    std::shared_ptr<SpeechStream> stream) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_requested.push_back(voiceIdentifier);
            m_requestedRates.push_back(wordsPerMinute);
        }
        stream->setSampleRate(sampleRate);
        static const QRegularExpression word(QStringLiteral("\\S+"));
        std::vector<SpokenWord> words;
        for (auto it = word.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            words.push_back({TextRange{match.capturedStart(), match.capturedLength()},
                             (long long)match.capturedStart() * samplesPerUnit});
        }
        stream->append(std::vector<float>(size_t(text.size()) * samplesPerUnit, 0.1f), words);
        stream->finish();
    }

private:
    PublishedVoices m_voices;
    std::mutex m_mutex; // guards every member below
    std::vector<QString> m_requested;
    std::vector<int> m_requestedRates;
};

} // namespace pellora::test
