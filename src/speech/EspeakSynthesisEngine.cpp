#include "speech/EspeakSynthesisEngine.h"

#include "base/SerialExecutor.h"
#include "speech/PublishedVoices.h"
#include "speech/SpeechStream.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <optional>

namespace pellora {

namespace {

constexpr const char* kDefaultVoice = "en-us";

// Everything that touches espeak-ng runs on the engine's one worker thread.
class EspeakSynthesisEngine final : public SpeechSynthesisEngine {
public:
    EspeakSynthesisEngine()
    {
        // The list is read once, first thing; callers take it from here without waiting.
        m_worker.post([this] { m_voices.publish(listVoices()); });
    }

    std::optional<std::vector<SpeechVoice>> voices() override { return m_voices.get(); }
    void whenVoicesKnown(std::function<void()> known) override { m_voices.whenKnown(std::move(known)); }

    void synthesize(const QString& text, const QString& voiceIdentifier, int wordsPerMinute,
                    std::shared_ptr<SpeechStream> stream) override
    {
        auto utterance = std::make_shared<Utterance>();
        utterance->text = text;
        utterance->voice = voiceIdentifier;
        utterance->wordsPerMinute = wordsPerMinute > 0 ? wordsPerMinute : defaultWordsPerMinute;
        utterance->stream = std::move(stream);
        // espeak counts positions in code points from 1; the app counts UTF-16 units from 0.
        utterance->utf16OffsetOfCodePoint.reserve(size_t(text.size()) + 1);
        for (qsizetype i = 0; i < text.size(); ++i) {
            utterance->utf16OffsetOfCodePoint.push_back(i);
            if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ++i;
        }
        utterance->utf16OffsetOfCodePoint.push_back(text.size());
        goOn(std::move(utterance));
    }

private:
    // One text being spoken into its stream, made in stretches of whole sentences: a stretch
    // ends once the reader has enough to hear, and the next begins when it asks for more.
    struct Utterance {
        QString text;
        QString voice;
        int wordsPerMinute = 0;
        std::shared_ptr<SpeechStream> stream;
        std::vector<qsizetype> utf16OffsetOfCodePoint;
        qsizetype nextCodePoint = 0; // where the next stretch starts
        long long samplesMade = 0;   // by the stretches before it
    };

    // What the synthesis callback works with; set only for the length of one stretch.
    struct Collector {
        Utterance* utterance = nullptr;
        int sampleRate = 0;
        long long samplesMade = 0;                  // in this stretch
        std::optional<qsizetype> stoppedAtSentence; // code point of the sentence it stopped before
        std::vector<float> samples; // the callback's scratch, kept to spare an allocation per call
        std::vector<SpokenWord> words;
    };
    static inline Collector* s_collector = nullptr;

    void goOn(std::shared_ptr<Utterance> utterance)
    {
        const std::shared_ptr<SpeechStream> stream = utterance->stream;
        const bool queued = m_worker.post([this, utterance] {
            if (speakStretch(*utterance)) {
                utterance->stream->whenWanted([this, utterance] { goOn(utterance); });
                return;
            }
            utterance->stream->finish();
        });
        if (!queued)
            stream->finish();
    }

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

    // Sets the voice only when it changes: loading one reads its files.
    void useVoice(const QString& identifier)
    {
        QByteArray wanted = (identifier.isEmpty() ? QByteArray(kDefaultVoice) : identifier.toUtf8());
        if (wanted == m_currentVoice)
            return;
        if (espeak_ng_SetVoiceByName(wanted.constData()) != ENS_OK) {
            wanted = kDefaultVoice;
            if (wanted != m_currentVoice)
                espeak_ng_SetVoiceByName(kDefaultVoice);
        }
        m_currentVoice = wanted;
    }

    // Speaks the utterance from where it stands, up to its end or to a sentence it stopped
    // before (true: there is more to say).
    bool speakStretch(Utterance& utterance)
    {
        SpeechStream& stream = *utterance.stream;
        if (!ensureStarted() || utterance.text.isEmpty() || stream.isCancelled())
            return false;
        stream.setSampleRate(m_sampleRate);
        useVoice(utterance.voice);
        espeak_ng_SetParameter(espeakRATE, utterance.wordsPerMinute, 0);

        Collector collector;
        collector.utterance = &utterance;
        collector.sampleRate = m_sampleRate;
        s_collector = &collector;
        const qsizetype from = utterance.utf16OffsetOfCodePoint[size_t(utterance.nextCodePoint)];
        const QByteArray utf8 = utterance.text.mid(from).toUtf8();
        espeak_ng_Synthesize(utf8.constData(), size_t(utf8.size()) + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr,
                             nullptr);
        espeak_ng_Synchronize();
        s_collector = nullptr;

        utterance.samplesMade += collector.samplesMade;
        if (!collector.stoppedAtSentence || stream.isCancelled())
            return false;
        utterance.nextCodePoint = *collector.stoppedAtSentence;
        return true;
    }

    // espeak-ng hands over its sound a buffer at a time (a twentieth of a second or so) with the
    // events inside it; returning 1 ends the stretch.
    static int onSynthesized(short* wave, int count, espeak_EVENT* events)
    {
        Collector* collector = s_collector;
        if (!collector)
            return 0;
        Utterance& utterance = *collector->utterance;
        const std::vector<qsizetype>& offsets = utterance.utf16OffsetOfCodePoint;
        const qsizetype lastCodePoint = qsizetype(offsets.size()) - 1;
        collector->words.clear();
        long long keep = wave && count > 0 ? count : 0;
        for (espeak_EVENT* event = events; event && event->type != espeakEVENT_LIST_TERMINATED; ++event) {
            // Positions count from the stretch's start: in code points from 1 and in milliseconds.
            const qsizetype first = utterance.nextCodePoint + qsizetype(event->text_position) - 1;
            const long long sample = (long long)event->audio_position * collector->sampleRate / 1000;
            if (event->type == espeakEVENT_SENTENCE && sample > 0 && first < lastCodePoint
                && utterance.stream->isFarAhead()) {
                // Far enough ahead: stop before this sentence, whose sound starts in this buffer.
                keep = std::clamp<long long>(sample - collector->samplesMade, 0, keep);
                collector->stoppedAtSentence = first;
                break;
            }
            if (event->type != espeakEVENT_WORD || event->length <= 0 || first < 0 || first >= lastCodePoint)
                continue;
            const qsizetype start = offsets[size_t(first)];
            const qsizetype end = offsets[size_t(std::min<qsizetype>(first + qsizetype(event->length), lastCodePoint))];
            collector->words.push_back({TextRange{start, end - start}, utterance.samplesMade + sample});
        }
        collector->samples.resize(size_t(keep));
        for (size_t i = 0; i < collector->samples.size(); ++i)
            collector->samples[i] = float(wave[i]) / 32768.0f;
        collector->samplesMade += keep;
        const bool wanted = utterance.stream->append(collector->samples, collector->words);
        return wanted && !collector->stoppedAtSentence ? 0 : 1;
    }

    PublishedVoices m_voices; // written once on the worker, read from any thread
    // The worker's own.
    bool m_started = false;
    bool m_usable = false;
    int m_sampleRate = 0;
    QByteArray m_currentVoice;
    SerialExecutor m_worker; // last: its jobs use everything above
};

} // namespace

std::shared_ptr<SpeechSynthesisEngine> espeakSynthesisEngine()
{
    // Made once for the process: espeak-ng cannot be shut down and started again.
    static const std::shared_ptr<SpeechSynthesisEngine> engine = std::make_shared<EspeakSynthesisEngine>();
    return engine;
}

} // namespace pellora
