#pragma once

#include <QByteArray>
#include <QException>
#include <QString>

namespace pellora {

// Why loading a recogniser or transcribing with it did not succeed, with the sentence a view
// shows (its localized description). Carried through QFuture, hence a QException.
class SpeechRecognitionFailure : public QException {
public:
    enum class Kind {
        loadFailed,          // the model folder holds no usable speech model
        transcriptionFailed, // the recogniser could not finish the audio
        cancelled,           // the recogniser was released or stopped before the audio was done
    };

    static SpeechRecognitionFailure loadFailed(const QString& sentence);
    static SpeechRecognitionFailure transcriptionFailed(const QString& sentence);
    static SpeechRecognitionFailure cancelled();

    Kind kind() const { return m_kind; }
    QString localizedDescription() const { return m_message; }

    void raise() const override { throw *this; }
    SpeechRecognitionFailure* clone() const override { return new SpeechRecognitionFailure(*this); }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    SpeechRecognitionFailure(Kind kind, const QString& message);

    Kind m_kind;
    QString m_message;
    QByteArray m_utf8;
};

} // namespace pellora
