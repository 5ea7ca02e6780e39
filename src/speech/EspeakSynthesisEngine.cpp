#include "speech/EspeakSynthesisEngine.h"

#include "base/SerialExecutor.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <QVector>


namespace pellora {

namespace {

// Everything below runs on the engine's one worker thread.
class EspeakSynthesisEngine final : public SpeechSynthesisEngine {
public:
    std::vector<SpeechVoice> voices() override
    {
        return m_worker.submit([this] { return listVoices(); }).get();
    }

    SynthesizedSpeech synthesize(const QString& text, const QString& voiceIdentifier, int wordsPerMinute) override
    {
        return m_worker.submit([this, text, voiceIdentifier, wordsPerMinute] {
                   return synthesizeHere(text, voiceIdentifier, wordsPerMinute);
               })
            .get();
    }

private:
    // What the synthesis callback fills; set only for the length of one synthesis.
    struct Collector {
        SynthesizedSpeech* speech = nullptr;
        const std::vector<qsizetype>* utf16OffsetOfCodePoint = nullptr;
        qsizetype textLength = 0;
    };
    static inline Collector* s_collector = nullptr;

    bool ensureStarted()
    {
        if (m_started)
            return m_usable;
        m_started = true;
        espeak_ng_InitializePath(nullptr);
        if (espeak_ng_Initialize(nullptr) != ENS_OK)
            return m_usable = false;
        if (espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr) != ENS_OK)
            return m_usable = false;
        espeak_SetSynthCallback(&EspeakSynthesisEngine::onSynthesized);
        m_sampleRate = espeak_ng_GetSampleRate();
        return m_usable = m_sampleRate > 0;
    }

    std::vector<SpeechVoice> listVoices()
    {
        std::vector<SpeechVoice> found;
        if (!ensureStarted())
            return found;
        for (const espeak_VOICE** voice = espeak_ListVoices(nullptr); voice && *voice; ++voice) {
            const espeak_VOICE& v = **voice;
            // The first language: a priority byte, then the name.
            const char* language = v.languages && v.languages[0] ? v.languages + 1 : "";
            found.push_back({QString::fromUtf8(v.identifier ? v.identifier : ""), QString::fromUtf8(v.name ? v.name : ""),
                             QString::fromUtf8(language), SpeechVoice::Quality::standard});
        }
        return found;
    }

    SynthesizedSpeech synthesizeHere(const QString& text, const QString& voiceIdentifier, int wordsPerMinute)
    {
        SynthesizedSpeech speech;
        if (!ensureStarted() || text.isEmpty())
            return speech;
        speech.sampleRate = m_sampleRate;
        const QByteArray voice = (voiceIdentifier.isEmpty() ? QStringLiteral("en-us") : voiceIdentifier).toUtf8();
        if (espeak_ng_SetVoiceByName(voice.constData()) != ENS_OK)
            espeak_ng_SetVoiceByName("en-us");
        espeak_ng_SetParameter(espeakRATE, wordsPerMinute > 0 ? wordsPerMinute : defaultWordsPerMinute, 0);

        // espeak counts positions in code points from 1; the app counts UTF-16 units from 0.
        std::vector<qsizetype> offsets;
        offsets.reserve(size_t(text.size()) + 1);
        for (qsizetype i = 0; i < text.size(); ++i) {
            offsets.push_back(i);
            if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;
        }
        offsets.push_back(text.size());

        Collector collector{&speech, &offsets, text.size()};
        s_collector = &collector;
        const QByteArray utf8 = text.toUtf8();
        espeak_ng_Synthesize(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                             nullptr);
        espeak_ng_Synchronize();
        s_collector = nullptr;
        return speech;
    }

    static int onSynthesized(short* wave, int count, espeak_EVENT* events)
    {
        Collector* collector = s_collector;
        if (!collector)
            return 0;
        SynthesizedSpeech& speech = *collector->speech;
        for (espeak_EVENT* event = events; event && event->type != espeakEVENT_LIST_TERMINATED; ++event) {
            if (event->type != espeakEVENT_WORD)
                continue;
            const std::vector<qsizetype>& offsets = *collector->utf16OffsetOfCodePoint;
            const qsizetype first = qsizetype(event->text_position) - 1;
            const qsizetype last = first + qsizetype(event->length);
            if (first < 0 || first >= qsizetype(offsets.size()) - 1 || event->length <= 0)
                continue;
            const qsizetype start = offsets[size_t(first)];
            const qsizetype end = offsets[size_t(std::min<qsizetype>(last, qsizetype(offsets.size()) - 1))];
            const long long sample = (long long)event->audio_position * speech.sampleRate / 1000;
            speech.words.push_back({TextRange{start, end - start}, sample});
        }
        if (wave && count > 0) {
            speech.samples.reserve(speech.samples.size() + size_t(count));
            for (int i = 0; i < count; ++i)
                speech.samples.push_back(float(wave[i]) / 32768.0f);
        }
        return 0;
    }

    SerialExecutor m_worker;
    bool m_started = false;
    bool m_usable = false;
    int m_sampleRate = 0;
};

} // namespace

std::shared_ptr<SpeechSynthesisEngine> espeakSynthesisEngine()
{
    // Made once for the process: espeak-ng cannot be shut down and started again.
    static const std::shared_ptr<SpeechSynthesisEngine> engine = std::make_shared<EspeakSynthesisEngine>();
    return engine;
}

} // namespace pellora
