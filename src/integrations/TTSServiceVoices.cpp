/*
 * Adapts TTSService to the VoiceCatalog interface: the voices are copied into the catalog's own
 * type on each call, while speech and the speaking state go straight through to the service, whose
 * two change signals are passed on as the catalog's.
 */
#include "integrations/TTSServiceVoices.h"

#include "speech/TTSService.h"

namespace pellora {

TTSServiceVoices::TTSServiceVoices(TTSService& service, QObject* parent)
    : VoiceCatalog(parent)
    , m_service(service)
{
    connect(&m_service, &TTSService::isSpeakingChanged, this, &VoiceCatalog::isSpeakingChanged);
    connect(&m_service, &TTSService::voicesChanged, this, &VoiceCatalog::voicesChanged);
}

QList<VoiceCatalog::Voice> TTSServiceVoices::availableVoices() const
{
    QList<Voice> voices;
    for (const SpeechVoice& voice : m_service.availableVoices()) {
        // A service quality other than premium or enhanced stays standard, so no voice is dropped
        // from the list.
        Quality quality = Quality::standard;
        if (voice.quality == SpeechVoice::Quality::premium)
            quality = Quality::premium;
        else if (voice.quality == SpeechVoice::Quality::enhanced)
            quality = Quality::enhanced;
        voices.append({voice.identifier, voice.name, quality});
    }
    return voices;
}

bool TTSServiceVoices::isSpeaking() const
{
    return m_service.isSpeaking();
}

void TTSServiceVoices::speak(const QString& text)
{
    // The test sentence is not waited for; the button follows isSpeaking.
    (void)m_service.speak(text);
}

} // namespace pellora
