#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace pellora {

// The character boundaries of one text, found once, for code that converts between character
// indexes and UTF-16 offsets many times (chunking, snippets, trigram windows).
class GraphemeMap {
public:
    explicit GraphemeMap(const QString& text);

    const QString& text() const { return m_text; }
    qsizetype count() const { return static_cast<qsizetype>(m_boundaries.size()) - 1; }

    // UTF-16 offset where character `index` starts; index == count() gives the text's length.
    std::optional<qsizetype> utf16Offset(qsizetype index) const;
    // Character index at a UTF-16 offset; none unless the offset is a character boundary.
    std::optional<qsizetype> index(qsizetype utf16Offset) const;

    // Characters [start, start + length), clamped like Graphemes::mid.
    QString mid(qsizetype start, qsizetype length = -1) const;

private:
    QString m_text;
    std::vector<qsizetype> m_boundaries; // 0, every boundary, length
};

} // namespace pellora
