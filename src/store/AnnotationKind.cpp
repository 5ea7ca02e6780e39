/*
 * Maps annotation kinds to their stored words and back.
 */
#include "store/AnnotationKind.h"

namespace pellora::annotation_kind {

QString rawValue(AnnotationKind kind)
{
    switch (kind) {
    case AnnotationKind::entities:
        return QStringLiteral("ENTITIES");
    case AnnotationKind::summary:
        return QStringLiteral("SUMMARY");
    case AnnotationKind::keywords:
        // Keywords leaves the switch for the final return, which gives the function a result on
        // every path.
        break;
    }
    return QStringLiteral("KEYWORDS");
}

std::optional<AnnotationKind> fromRawValue(const QString& raw)
{
    // Compares through rawValue(), so each word is spelled in one place; a new kind must be added
    // to this list to be readable.
    for (const auto kind : { AnnotationKind::keywords, AnnotationKind::entities, AnnotationKind::summary })
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

} // namespace pellora::annotation_kind
