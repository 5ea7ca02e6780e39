#pragma once

#include "platform/AudioOutput.h"
#include "speech/SpeechSynthesisEngine.h"
#include "speech/SpeechSynthesizer.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPromise>

#include <memory>
#include <optional>
#include <vector>

namespace pellora {

// Speaks the voice notes' short prompts in the user's chosen English voice and lets the caller
// wait until a prompt has been heard, so that the microphone never records the app's own
// voice. Lives on the GUI thread; the synthesizer's reports come back to it queued.
class TTSService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSpeaking READ isSpeaking NOTIFY isSpeakingChanged)

public:
    struct Environment {
        std::shared_ptr<SpeechSynthesisEngine> engine; // empty: espeak-ng
        AudioOutputFactory makeOutput;                 // empty: PulseAudio
    };

    explicit TTSService(QObject* parent = nullptr);
    explicit TTSService(Environment environment, QObject* parent = nullptr);
    ~TTSService() override;

    // Speaks the text, cutting short whatever is being spoken; the future finishes when the
    // text has been spoken, cut short or stopped. Never fails.
    QFuture<void> speak(const QString& text);
    // Silences the speech at once and releases every waiting speak call.
    void stop();

    bool isSpeaking() const { return m_isSpeaking; }
    // Speak calls still waiting.
    qsizetype pendingSpeakCount() const { return m_speakContinuations.size(); }

    // The voice of "ttsVoiceIdentifier" when it exists, else the "en-US" voice; none when
    // neither exists (the engine's default then speaks), or while the engine has not read its
    // voices yet.
    std::optional<SpeechVoice> preferredVoice() const;
    // The English voices for the settings: better quality first, then by name. Empty until
    // the engine has read its voices (voicesChanged tells when); never waits for it.
    std::vector<SpeechVoice> availableVoices() const;

signals:
    void isSpeakingChanged();
    void pendingSpeakCountChanged();
    // The engine's voices have been read.
    void voicesChanged();

private:
    void utteranceEnded(SpeechSynthesizer::UtteranceID id);
    void setIsSpeaking(bool value);

    Environment m_environment;
    // Continuations by utterance; GUI thread only.
    QHash<SpeechSynthesizer::UtteranceID, std::shared_ptr<QPromise<void>>> m_speakContinuations;
    bool m_isSpeaking = false;
    std::unique_ptr<SpeechSynthesizer> m_synthesizer; // last: its reports reach the members above
};

} // namespace pellora
