#pragma once

#include <QByteArray>
#include <QException>
#include <QString>

#include <utility>

namespace pellora {

// The shape of an error a QFuture carries (hence a QException): which failure it is (`Kind`, an
// enum of the error's own), the text that came with it, and what() as UTF-8, the sentence for the
// user. `Derived` names the error itself, so that raise() throws and clone() copies all of it,
// whatever it adds. Each error keeps its own names for the text (message(), cause(), ...).
template <typename Derived, typename Kind>
class KindedError : public QException {
public:
    Kind kind() const { return m_kind; }

    void raise() const override { throw static_cast<const Derived&>(*this); }
    // QException*, not Derived*: Derived is not complete yet where this is declared.
    QException* clone() const override { return new Derived(static_cast<const Derived&>(*this)); }
    const char* what() const noexcept override { return m_utf8.constData(); }

    // Same kind and text; an error with more to it compares that in an operator== of its own.
    bool operator==(const KindedError& other) const { return m_kind == other.m_kind && m_text == other.m_text; }

protected:
    // what() gives `sentence`.
    KindedError(Kind kind, QString text, const QString& sentence)
        : m_kind(kind)
        , m_text(std::move(text))
        , m_utf8(sentence.toUtf8())
    {
    }
    // what() gives the text itself.
    KindedError(Kind kind, const QString& text)
        : KindedError(kind, text, text)
    {
    }

    const QString& text() const { return m_text; }

private:
    Kind m_kind;
    QString m_text;
    QByteArray m_utf8;
};

} // namespace pellora
