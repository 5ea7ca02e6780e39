#pragma once

#include <QByteArray>
#include <QException>
#include <QString>

namespace pellora {

// The speech-model service's errors, each with its sentence for the user. Carried through
// QFuture, hence a QException.
class WhisperModelError : public QException {
public:
    enum class Kind { downloadFailed, initializationFailed, modelNotFound };

    static WhisperModelError downloadFailed(const QString& message);
    static WhisperModelError initializationFailed(const QString& message);
    static WhisperModelError modelNotFound();

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    QString errorDescription() const;

    void raise() const override { throw *this; }
    WhisperModelError* clone() const override { return new WhisperModelError(*this); }
    const char* what() const noexcept override { return m_utf8.constData(); }

    friend bool operator==(const WhisperModelError& a, const WhisperModelError& b)
    {
        return a.m_kind == b.m_kind && a.m_message == b.m_message;
    }

private:
    WhisperModelError(Kind kind, const QString& message);

    Kind m_kind;
    QString m_message;
    QByteArray m_utf8;
};

} // namespace pellora
