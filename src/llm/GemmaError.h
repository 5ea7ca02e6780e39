#pragma once

#include <QByteArray>
#include <QException>
#include <QString>

namespace pellora {

// The chat-model service's errors; each case carries one sentence for the user, which the chat
// shows as its model status. Carried through QFuture, hence a QException.
class GemmaError : public QException {
public:
    enum class Kind { loadFailed, generationFailed, insufficientMemory, modelNotFound };

    static GemmaError loadFailed(const QString& message);
    static GemmaError generationFailed(const QString& message);
    // available and required are memory sizes already formatted for the user ("4.0 GB", "6 GB").
    static GemmaError insufficientMemory(const QString& available, const QString& required);
    static GemmaError modelNotFound();

    Kind kind() const { return m_kind; }
    // The message of loadFailed and generationFailed.
    QString message() const { return m_message; }
    QString available() const { return m_available; }
    QString required() const { return m_required; }

    QString errorDescription() const;

    void raise() const override { throw *this; }
    GemmaError* clone() const override { return new GemmaError(*this); }
    const char* what() const noexcept override { return m_utf8.constData(); }

    friend bool operator==(const GemmaError& a, const GemmaError& b)
    {
        return a.m_kind == b.m_kind && a.m_message == b.m_message && a.m_available == b.m_available
            && a.m_required == b.m_required;
    }

private:
    GemmaError(Kind kind, QString message, QString available, QString required);

    Kind m_kind;
    QString m_message;
    QString m_available;
    QString m_required;
    QByteArray m_utf8;
};

} // namespace pellora
