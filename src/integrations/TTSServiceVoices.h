#pragma once

#include "integrations/VoiceCatalog.h"

namespace pellora {

class TTSService;

// The spoken prompts' voices and test sentence behind the settings' Voice tab.
class TTSServiceVoices final : public VoiceCatalog {
    Q_OBJECT
public:
    explicit TTSServiceVoices(TTSService& service, QObject* parent = nullptr);

    QList<Voice> availableVoices() const override;
    bool isSpeaking() const override;
    void speak(const QString& text) override;

private:
    TTSService& m_service;
};

} // namespace pellora
