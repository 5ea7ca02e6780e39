#pragma once

#include "base/KindedError.h"

#include <QString>

namespace pellora {

enum class OCRErrorKind { visionError, invalidImage, noTextFound };

// Why a text recognition failed; each case carries its sentence for the user. The service itself
// never raises noTextFound: an image without text is a successful, empty result.
class OCRError : public KindedError<OCRError, OCRErrorKind> {
public:
    using Kind = OCRErrorKind;

    // `cause` is the recogniser's own description of what went wrong.
    static OCRError visionError(const QString& cause);
    static OCRError invalidImage();
    static OCRError noTextFound();

    QString cause() const { return text(); }
    QString errorDescription() const { return describe(kind(), text()); }

private:
    OCRError(Kind kind, const QString& cause);
    static QString describe(Kind kind, const QString& cause);
};

} // namespace pellora
