#pragma once

// Bridges QString's UTF-16 storage to ICU without copying, and hands out the per-thread ICU
// objects that are costly to create and unsafe to share. Only base/ text sources include this.

#include <QString>
#include <QStringView>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <climits>
#include <memory>

namespace pellora::icu_support {

inline int32_t icuLength(QStringView text)
{
    // ICU indexes with int32_t; nothing the app handles comes near that size.
    return static_cast<int32_t>(qMin<qsizetype>(text.size(), INT32_MAX));
}

// A read-only alias: ICU reads the QString's own buffer and would copy before any write.
inline icu::UnicodeString readOnlyAlias(QStringView text)
{
    return icu::UnicodeString(false, text.utf16(), icuLength(text));
}

inline QString toQString(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The calling thread's character (extended grapheme cluster) break iterator, bound to one text
// for the lifetime of the lease. A nested lease on the same thread gets its own iterator, so
// helpers may call each other freely. Null iterator() only when ICU has no break data at all.
class CharacterBreakLease {
public:
    explicit CharacterBreakLease(QStringView text);
    ~CharacterBreakLease();
    CharacterBreakLease(const CharacterBreakLease&) = delete;
    CharacterBreakLease& operator=(const CharacterBreakLease&) = delete;

    icu::BreakIterator* iterator() const { return m_iterator; }

private:
    icu::BreakIterator* m_iterator = nullptr;
    std::unique_ptr<icu::BreakIterator> m_ownIterator;
    bool m_usesThreadIterator = false;
};

} // namespace pellora::icu_support
