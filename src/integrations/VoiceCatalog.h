#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace pellora {

// What the settings' Voice tab needs of the spoken prompts: the English voices to choose from
// and a test sentence. The app passes an adapter over its speech synthesis; tests pass a fake.
// GUI thread only.
class VoiceCatalog : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    enum class Quality { standard, enhanced, premium };
    struct Voice {
        QString identifier;
        QString name;
        Quality quality = Quality::standard;
    };

    virtual QList<Voice> availableVoices() const = 0;
    virtual bool isSpeaking() const = 0;
    // Speaks in the voice "ttsVoiceIdentifier" names at that moment.
    virtual void speak(const QString& text) = 0;

signals:
    void isSpeakingChanged();
    // The list of voices changed (they are read in the background after start-up).
    void voicesChanged();
};

} // namespace pellora
