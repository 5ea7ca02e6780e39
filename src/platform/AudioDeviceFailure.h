#pragma once

#include <QByteArray>
#include <QException>
#include <QString>

namespace pellora {

// A sound device or the sound server could not be used, with a sentence for the user.
class AudioDeviceFailure : public QException {
public:
    explicit AudioDeviceFailure(const QString& sentence) : m_message(sentence), m_utf8(sentence.toUtf8()) {}

    QString localizedDescription() const { return m_message; }

    void raise() const override { throw *this; }
    AudioDeviceFailure* clone() const override { return new AudioDeviceFailure(*this); }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

} // namespace pellora
