#pragma once

#include "base/TextRange.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pellora {

class SpeechStream;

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

    friend bool operator==(const SpokenWord&, const SpokenWord&) = default;
};

// Text to speech samples. The real one is espeak-ng; tests script a fake. Callable from any
// thread, and no call waits for the engine's work: an engine serialises its work on a thread of
// its own.
class SpeechSynthesisEngine {
public:
    static constexpr int defaultWordsPerMinute = 175;

    virtual ~SpeechSynthesisEngine() = default;

    // The installed voices, read once when the engine starts; none until they have been read.
    virtual std::optional<std::vector<SpeechVoice>> voices() = 0;
    // Calls `known` once the voices have been read: at once on this thread when they already
    // have, else on the engine's thread.
    virtual void whenVoicesKnown(std::function<void()> known) = 0;

    // Starts speaking the text into the stream and returns. The samples and their words arrive
    // as they are made; the stream is finished after the last of them, or soon after its reader
    // cancels it. An empty voice identifier, or one the engine does not know, speaks in the
    // engine's default voice; wordsPerMinute 0 is the engine's default rate. A text the engine
    // cannot speak gives no samples.
    virtual void synthesize(const QString& text, const QString& voiceIdentifier, int wordsPerMinute,
                            std::shared_ptr<SpeechStream> stream) = 0;
};

} // namespace pellora
