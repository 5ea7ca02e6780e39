/*
 * Creates recognition errors through one factory per kind, each passing the sentence from describe
 * to the base class.
 */
#include "photos/OCRError.h"

namespace pellora {

OCRError::OCRError(Kind kind, const QString& cause)
    : KindedError(kind, cause, describe(kind, cause))
{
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

QString OCRError::describe(Kind kind, const QString& cause)
{
    // Only visionError uses the cause: "timeout" gives "OCR failed: timeout".
    switch (kind) {
    case Kind::visionError:
        return QStringLiteral("OCR failed: ") + cause;
    case Kind::invalidImage:
        return QStringLiteral("Could not process image data");
    case Kind::noTextFound:
        return QStringLiteral("No text found in image");
    }
    // Reached only by a value outside the enum; having no default lets compilers warn about an
    // unhandled kind.
    return {};
}

} // namespace pellora
