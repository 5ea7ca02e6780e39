#pragma once

#include "base/TextRange.h"

#include <QString>

#include <memory>
#include <vector>

namespace pellora {

// A voice the synthesis engine can speak in.
struct SpeechVoice {
    enum class Quality { standard = 1, enhanced = 2, premium = 3 };

    QString identifier; // what "ttsVoiceIdentifier" stores
    QString name;
    QString language;   // BCP 47 style, as the engine spells it ("en-us", "en-gb")
    Quality quality = Quality::standard;

    friend bool operator==(const SpeechVoice&, const SpeechVoice&) = default;
};

// Where a word starts in the text (UTF-16 units) and in the synthesized samples.
struct SpokenWord {
    TextRange range;
    long long sampleOffset = 0;
};

// One utterance turned into sound: mono float samples and its words in order.
struct SynthesizedSpeech {
    int sampleRate = 0;
    std::vector<float> samples;
    std::vector<SpokenWord> words;
};

// Text to speech samples. The real one is espeak-ng; tests script a fake. Callable from any
// thread: an engine serialises its own work.
class SpeechSynthesisEngine {
public:
    static constexpr int defaultWordsPerMinute = 175;

    virtual ~SpeechSynthesisEngine() = default;

    virtual std::vector<SpeechVoice> voices() = 0;
    // The whole utterance at once. An empty voice identifier, or one the engine does not know,
    // speaks in the engine's default voice; wordsPerMinute 0 is the engine's default rate. A
    // text the engine cannot speak gives no samples.
    virtual SynthesizedSpeech synthesize(const QString& text, const QString& voiceIdentifier, int wordsPerMinute) = 0;
};

} // namespace pellora
