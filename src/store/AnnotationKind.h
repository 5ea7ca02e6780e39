#pragma once

#include <QString>

#include <optional>

namespace pellora {

// What a ChunkAnnotation holds; stored as its raw text in ChunkAnnotation::kindRaw.
enum class AnnotationKind {
    keywords,  // "KEYWORDS": a JSON array of strings
    entities,  // "ENTITIES"
    summary,   // "SUMMARY"
};

namespace annotation_kind {
QString rawValue(AnnotationKind kind);
// Exact, case-sensitive match of the three raw values; anything else gives none.
std::optional<AnnotationKind> fromRawValue(const QString& raw);
} // namespace annotation_kind

} // namespace pellora
