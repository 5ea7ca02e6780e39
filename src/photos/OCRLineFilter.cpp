/*
 * Tells recognised content from screen furniture, one line at a time. isUsefulOCRLine tries blank,
 * caption, pattern and short-line tests in that order, and the first one that decides ends the
 * check. Its patterns are compiled on first use into a cache shared by all threads.
 */
#include "photos/OCRLineFilter.h"

#include "base/CharacterClass.h"
#include "base/GraphemeMap.h"
#include "base/ScreenFurniture.h"
#include "base/Text.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace pellora {

const QStringList& ocrUIWords()
{
    return pageButtonCaptions();
}

const std::vector<OCRNoisePattern>& ocrNoisePatterns()
{
    static const std::vector<OCRNoisePattern> patterns {
        { clockLinePattern(), QStringLiteral("time") },
        { QStringLiteral(R"(^[0-9]{1,2}$)"), QStringLiteral("badge number") },
        { QStringLiteral(R"(^\d{1,3}%$)"), QStringLiteral("battery") },
        { webAddressLinePattern(), QStringLiteral("url") },
        { QStringLiteral(R"(^[A-Z]$)"), QStringLiteral("single letter") },
        { QStringLiteral(R"(^(LY|M|X|O)$)"), QStringLiteral("ui fragment") },
        { QStringLiteral(R"(^[\+\-\*\/\|\>\<\=\@\!\?\.\,]+$)"), QStringLiteral("symbols only") },
    };
    return patterns;
}

namespace {

// Every line of every recognition is judged against the same few patterns: compile each once.
// Guarded by the mutex; the compiled patterns themselves may be used from any thread.
const IcuRegex& compiled(const QString& expression)
{
    static std::mutex mutex;
    static std::unordered_map<QString, std::unique_ptr<IcuRegex>> cache;
    std::lock_guard lock(mutex);
    // A new expression gets an empty slot that is filled under the same lock, so no two threads
    // compile it twice; one that fails to compile is kept as well, for the caller to test with
    // isValid.
    auto& slot = cache[expression];
    if (!slot)
        slot = std::make_unique<IcuRegex>(expression);
    // The reference outlives the lock: entries are never erased, and the unique_ptr keeps the
    // regex in place when the map rehashes.
    return *slot;
}

bool isLetterOrNumber(char32_t c)
{
    return text::isAlphabetic(c) || text::hasNumericType(c);
}

} // namespace

bool isUsefulOCRLine(QStringView line, const QStringList& words, const std::vector<OCRNoisePattern>& patterns)
{
    const QString trimmed = text::trimmedWhitespace(line);
    if (trimmed.isEmpty())
        return true;

    const QString upper = text::uppercased(trimmed);
    for (const QString& word : words) {
        // Only the line is upper-cased here, so `words` must be upper-case already: "+ share"
        // matches the word "SHARE".
        if (upper == word || upper == QStringLiteral("+ ") + word)
            return false;
    }

    for (const OCRNoisePattern& pattern : patterns) {
        const IcuRegex& regex = compiled(pattern.expression);
        if (regex.isValid() && regex.hasMatch(trimmed))
            return false;
    }

    const GraphemeMap characters(trimmed);
    // Counts graphemes, so a letter with a combining accent is one character, judged by its first
    // code point. "a-b" has three and is dropped for its hyphen; "a-bc" has four and is kept.
    if (characters.count() < 4) {
        for (qsizetype i = 0; i < characters.count(); ++i) {
            if (!isLetterOrNumber(text::codePointAt(trimmed, characters.utf16Offset(i).value_or(0))))
                return false;
        }
    }
    return true;
}

} // namespace pellora
