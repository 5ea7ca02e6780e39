#pragma once

#include <QByteArray>
#include <QException>
#include <QString>

namespace pellora {

// The voice recording's own errors, each with its sentence for the user.
class WhisperTranscriptionError : public QException {
public:
    enum class Kind { transcriptionFailed, audioEngineSetupFailed, notRecording, modelNotLoaded, microphonePermissionDenied };

    static WhisperTranscriptionError transcriptionFailed(const QString& message);
    static WhisperTranscriptionError audioEngineSetupFailed();
    static WhisperTranscriptionError notRecording();
    static WhisperTranscriptionError modelNotLoaded();
    static WhisperTranscriptionError microphonePermissionDenied();

    Kind kind() const { return m_kind; }
    QString errorDescription() const;

    void raise() const override { throw *this; }
    WhisperTranscriptionError* clone() const override { return new WhisperTranscriptionError(*this); }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    WhisperTranscriptionError(Kind kind, const QString& message = {});

    Kind m_kind;
    QString m_message;
    QByteArray m_utf8;
};

} // namespace pellora
