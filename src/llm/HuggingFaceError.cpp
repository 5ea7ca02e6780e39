/*
 * Builds the exception that carries a model-hub failure, either from one of the hub's own errors,
 * worded by hubText (status 404 gives "network(404)"), or from a kind and a ready sentence.
 */
#include "llm/HuggingFaceError.h"

namespace pellora {

namespace {

QString hubText(const HuggingFaceError& error)
{
    switch (error.kind()) {
    case HuggingFaceError::Kind::network:
        return QStringLiteral("network(%1)").arg(error.statusCode());
    case HuggingFaceError::Kind::noFilteredURL:
        return QStringLiteral("noFilteredURL");
    case HuggingFaceError::Kind::urlIsNilForSomeReason:
        return QStringLiteral("urlIsNilForSomeReason");
    }
    return QString();
}

} // namespace

// m_utf8 is made from m_message, so the order in which the members are declared matters.
HuggingFaceFailure::HuggingFaceFailure(const HuggingFaceError& error)
    : m_kind(Kind::hub), m_hubError(error), m_message(hubText(error)), m_utf8(m_message.toUtf8())
{
}

HuggingFaceFailure::HuggingFaceFailure(Kind kind, const QString& sentence)
    : m_kind(kind), m_message(sentence), m_utf8(sentence.toUtf8())
{
}

} // namespace pellora
