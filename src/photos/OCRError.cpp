#include "photos/OCRError.h"

#include <utility>

namespace pellora {

OCRError::OCRError(Kind kind, QString cause)
    : m_kind(kind)
    , m_cause(std::move(cause))
{
    m_utf8 = errorDescription().toUtf8();
}

OCRError OCRError::visionError(const QString& cause)
{
    return OCRError(Kind::visionError, cause);
}

OCRError OCRError::invalidImage()
{
    return OCRError(Kind::invalidImage, {});
}

OCRError OCRError::noTextFound()
{
    return OCRError(Kind::noTextFound, {});
}

QString OCRError::errorDescription() const
{
    switch (m_kind) {
    case Kind::visionError:
        return QStringLiteral("OCR failed: ") + m_cause;
    case Kind::invalidImage:
        return QStringLiteral("Could not process image data");
    case Kind::noTextFound:
        return QStringLiteral("No text found in image");
    }
    return {};
}

} // namespace pellora
