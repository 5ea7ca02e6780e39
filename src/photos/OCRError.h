#pragma once

#include <QByteArray>
#include <QException>
#include <QString>

namespace pellora {

// Why a text recognition failed; each case carries its sentence for the user. Carried through
// QFuture, hence a QException. The service itself never raises noTextFound: an image without
// text is a successful, empty result.
class OCRError : public QException {
public:
    enum class Kind { visionError, invalidImage, noTextFound };

    // `cause` is the recogniser's own description of what went wrong.
    static OCRError visionError(const QString& cause);
    static OCRError invalidImage();
    static OCRError noTextFound();

    Kind kind() const { return m_kind; }
    QString cause() const { return m_cause; }
    QString errorDescription() const;

    void raise() const override { throw *this; }
    OCRError* clone() const override { return new OCRError(*this); }
    const char* what() const noexcept override { return m_utf8.constData(); }

    friend bool operator==(const OCRError& a, const OCRError& b)
    {
        return a.m_kind == b.m_kind && a.m_cause == b.m_cause;
    }

private:
    OCRError(Kind kind, QString cause);

    Kind m_kind;
    QString m_cause;
    QByteArray m_utf8;
};

} // namespace pellora
