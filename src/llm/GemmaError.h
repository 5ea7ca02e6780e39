#pragma once

#include "base/KindedError.h"

#include <QString>

namespace pellora {

enum class GemmaErrorKind { loadFailed, generationFailed, insufficientMemory, modelNotFound };

// The chat-model service's errors; each case carries one sentence for the user, which the chat
// shows as its model status.
class GemmaError : public KindedError<GemmaError, GemmaErrorKind> {
public:
    using Kind = GemmaErrorKind;

    static GemmaError loadFailed(const QString& message);
    static GemmaError generationFailed(const QString& message);
    // available and required are memory sizes already formatted for the user ("4.0 GB", "6 GB").
    static GemmaError insufficientMemory(const QString& available, const QString& required);
    static GemmaError modelNotFound();

    // The message of loadFailed and generationFailed.
    QString message() const { return text(); }
    QString available() const { return m_available; }
    QString required() const { return m_required; }

    QString errorDescription() const { return describe(kind(), text(), m_available, m_required); }

    bool operator==(const GemmaError& other) const
    {
        return KindedError::operator==(other) && m_available == other.m_available && m_required == other.m_required;
    }

private:
    GemmaError(Kind kind, const QString& message, QString available, QString required);
    static QString describe(Kind kind, const QString& message, const QString& available, const QString& required);

    QString m_available;
    QString m_required;
};

} // namespace pellora
