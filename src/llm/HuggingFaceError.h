#pragma once

#include <QByteArray>
#include <QException>
#include <QString>

#include <cstdint>
#include <optional>

namespace pellora {

// The model hub's own errors. No text: the caller chooses its own wording.
class HuggingFaceError {
public:
    enum class Kind {
        network,               // the hub refused a request: statusCode holds its HTTP status
        noFilteredURL,         // no download link of the page passed the filter
        urlIsNilForSomeReason, // a finished download handed back no file
    };

    static HuggingFaceError network(int64_t statusCode) { return HuggingFaceError(Kind::network, statusCode); }
    static HuggingFaceError noFilteredURL() { return HuggingFaceError(Kind::noFilteredURL); }
    static HuggingFaceError urlIsNilForSomeReason() { return HuggingFaceError(Kind::urlIsNilForSomeReason); }

    Kind kind() const { return m_kind; }
    // For network: the HTTP status; 0 otherwise.
    int64_t statusCode() const { return m_statusCode; }

    friend bool operator==(const HuggingFaceError&, const HuggingFaceError&) = default;

private:
    explicit HuggingFaceError(Kind kind, int64_t statusCode = 0) : m_kind(kind), m_statusCode(statusCode) {}

    Kind m_kind;
    int64_t m_statusCode;
};

// What a model-hub operation ends with when it does not succeed: one of the hub's errors, or a
// failure of the transfer, of the files, of the filter pattern, or a link that cannot be used,
// each with a sentence. Carried through QFuture, hence a QException.
class HuggingFaceFailure : public QException {
public:
    enum class Kind {
        hub,           // hubError() says which
        transfer,      // the connection failed, or the page could not be read
        file,          // the local folder or file could not be used
        invalidFilter, // the filter is not a valid regular expression
        unusableLink,  // the repository name or the chosen link cannot make an address or a safe file name
        notAModelFile, // the downloaded file is not a complete GGUF model file
    };

    explicit HuggingFaceFailure(const HuggingFaceError& error);
    HuggingFaceFailure(Kind kind, const QString& sentence);

    Kind kind() const { return m_kind; }
    const std::optional<HuggingFaceError>& hubError() const { return m_hubError; }
    QString message() const { return m_message; }

    void raise() const override { throw *this; }
    HuggingFaceFailure* clone() const override { return new HuggingFaceFailure(*this); }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    Kind m_kind;
    std::optional<HuggingFaceError> m_hubError;
    QString m_message;
    QByteArray m_utf8;
};

} // namespace pellora
