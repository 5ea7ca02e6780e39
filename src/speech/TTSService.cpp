/*
 * Speaks one text at a time for the GUI: a new speak() cuts the one before, and each returned
 * future finishes when its utterance ends, heard out or cut. Endings are reported on the
 * synthesizer's thread and queued to the service's own, where utteranceEnded() settles the promise
 * stored under that id. stop() settles the stored promises at once, without waiting for those
 * reports. The voice is the stored choice if installed, else an American one.
 */
#include "speech/TTSService.h"

#include "base/Settings.h"
#include "base/Text.h"
#include "platform/PulseAudio.h"
#include "speech/EspeakSynthesisEngine.h"

#include <QPointer>

#include <algorithm>

namespace pellora {

TTSService::TTSService(QObject* parent)
    : TTSService(Environment{}, parent)
{
}

TTSService::TTSService(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    if (!m_environment.engine)
        m_environment.engine = espeakSynthesisEngine();
    if (!m_environment.makeOutput)
        m_environment.makeOutput = [] { return PulseAudio::makeOutput(); };

    // Both endings are handled alike, on the GUI thread. Events queued for the service are
    // dropped with it, and the synthesizer is gone before the service is.
    const auto ended = [this](SpeechSynthesizer::UtteranceID id) {
        QMetaObject::invokeMethod(this, [this, id] { utteranceEnded(id); }, Qt::QueuedConnection);
    };
    SpeechSynthesizer::Delegate delegate;
    delegate.didFinish = ended;
    delegate.didCancel = ended;
    m_synthesizer = std::make_unique<SpeechSynthesizer>(m_environment.engine, m_environment.makeOutput, delegate);

    // The engine reads its voices on its own thread; the settings' list is filled when they come.
    QPointer<TTSService> self(this);
    m_environment.engine->whenVoicesKnown([self] {
        QMetaObject::invokeMethod(self, [self] { emit self->voicesChanged(); }, Qt::QueuedConnection);
    });
}

TTSService::~TTSService()
{
    // The synthesizer goes first, since its last reports still use this object. The events they
    // queue will not be delivered, so the promises left are finished by hand below.
    m_synthesizer.reset();
    for (const std::shared_ptr<QPromise<void>>& promise : std::as_const(m_speakContinuations))
        promise->finish();
}

QFuture<void> TTSService::speak(const QString& text)
{
    if (m_synthesizer->isSpeaking())
        m_synthesizer->stopSpeaking(); // the cut utterance reports its end later, releasing its caller

    SpeechSynthesizer::Utterance utterance;
    utterance.text = text;
    // When the voices have been read but none fits, the identifier stays empty and the engine's
    // default voice speaks.
    if (const std::optional<SpeechVoice> voice = preferredVoice())
        utterance.voiceIdentifier = voice->identifier;
    else if (!m_environment.engine->voices())
        // Not read yet: the engine itself speaks an unknown voice in its default, "en-us".
        utterance.voiceIdentifier = Settings::shared().ttsVoiceIdentifier();

    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    // Stored before the synthesizer hears of it, so its end always finds the entry.
    const SpeechSynthesizer::UtteranceID id = m_synthesizer->speak(std::move(utterance));
    // An ending arrives only as a queued event on this thread, so it cannot run before this
    // insert, even if the worker is already done.
    m_speakContinuations.insert(id, promise);
    emit pendingSpeakCountChanged();
    setIsSpeaking(true);
    return future;
}

void TTSService::utteranceEnded(SpeechSynthesizer::UtteranceID id)
{
    // Gives null for an id that stop() has already settled, so a late report finishes nothing
    // twice.
    if (const std::shared_ptr<QPromise<void>> promise = m_speakContinuations.take(id)) {
        emit pendingSpeakCountChanged();
        promise->finish();
    }
    // If B has cut A, A's ending still finds B's entry here, and isSpeaking stays true without a
    // flicker.
    if (m_speakContinuations.isEmpty())
        setIsSpeaking(false);
}

void TTSService::stop()
{
    if (m_synthesizer->isSpeaking())
        m_synthesizer->stopSpeaking();
    setIsSpeaking(false);
    // The map is emptied before anything is signalled, so a receiver that calls speak() again adds
    // to a fresh map and its new promise is not finished below.
    const QHash<SpeechSynthesizer::UtteranceID, std::shared_ptr<QPromise<void>>> taken = std::exchange(m_speakContinuations, {});
    if (!taken.isEmpty())
        emit pendingSpeakCountChanged();
    for (const std::shared_ptr<QPromise<void>>& promise : taken)
        promise->finish();
}

std::optional<SpeechVoice> TTSService::preferredVoice() const
{
    // Voices not read yet count as an empty list, so nullopt can mean either that or no match;
    // speak() tells them apart.
    const std::vector<SpeechVoice> voices = m_environment.engine->voices().value_or(std::vector<SpeechVoice>{});
    const QString stored = Settings::shared().ttsVoiceIdentifier();
    if (!stored.isEmpty()) {
        const auto chosen = std::find_if(voices.begin(), voices.end(),
                                         [&](const SpeechVoice& voice) { return voice.identifier == stored; });
        if (chosen != voices.end())
            return *chosen;
    }
    // Also reached when the stored voice is no longer installed. Case is ignored because the
    // engine may write "en-us".
    const auto american = std::find_if(voices.begin(), voices.end(), [](const SpeechVoice& voice) {
        return voice.language.compare(QStringLiteral("en-US"), Qt::CaseInsensitive) == 0;
    });
    if (american != voices.end())
        return *american;
    return std::nullopt;
}

std::vector<SpeechVoice> TTSService::availableVoices() const
{
    std::vector<SpeechVoice> voices = m_environment.engine->voices().value_or(std::vector<SpeechVoice>{});
    std::erase_if(voices, [](const SpeechVoice& voice) { return !voice.language.startsWith(QStringLiteral("en")); });
    // Higher quality comes first, so premium (3) precedes standard (1); equals go by name, and
    // full ties keep the engine's order.
    std::stable_sort(voices.begin(), voices.end(), [](const SpeechVoice& a, const SpeechVoice& b) {
        if (a.quality != b.quality)
            return int(a.quality) > int(b.quality);
        return text::compareCanonical(a.name, b.name) < 0;
    });
    return voices;
}

void TTSService::setIsSpeaking(bool value)
{
    // A speak() that cuts another finds the flag already true and signals nothing.
    if (m_isSpeaking == value)
        return;
    m_isSpeaking = value;
    emit isSpeakingChanged();
}

} // namespace pellora
