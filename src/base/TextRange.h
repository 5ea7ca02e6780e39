#pragma once

#include <QtGlobal>

namespace pellora {

// A run of UTF-16 code units inside a QString: what search and pattern results point at, so
// callers can cut the original text without re-finding anything.
struct TextRange {
    qsizetype start = 0;
    qsizetype length = 0;

    qsizetype end() const { return start + length; }
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

} // namespace pellora
