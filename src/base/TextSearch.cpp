#include "base/TextSearch.h"

#include "base/IcuSupport.h"

#include <unicode/tblcoll.h>
#include <unicode/usearch.h>

#include <algorithm>
#include <memory>

namespace pellora::text {

namespace {

// Root collation at primary strength compares base letters only: case, accents and other
// marks make no difference. Collators are not thread-safe for changes, so one per thread.
icu::RuleBasedCollator* primaryRootCollator()
{
    thread_local std::unique_ptr<icu::RuleBasedCollator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> created(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        auto* ruleBased = dynamic_cast<icu::RuleBasedCollator*>(created.get());
        if (U_FAILURE(status) || !ruleBased)
            return std::unique_ptr<icu::RuleBasedCollator>();
        created.release();
        ruleBased->setStrength(icu::Collator::PRIMARY);
        return std::unique_ptr<icu::RuleBasedCollator>(ruleBased);
    }();
    return collator.get();
}

using SearchHandle = std::unique_ptr<UStringSearch, decltype(&usearch_close)>;

// The first window a long text is searched in, and what a match must leave of it.
constexpr qsizetype firstSearchWindow = qsizetype(1) << 14;
constexpr qsizetype windowMargin = 256;

// The C interface searches the QString's own buffer; the C++ one would copy the text.
SearchHandle openSearch(QStringView text, QStringView needle, icu::RuleBasedCollator& collator, UErrorCode& status)
{
    return SearchHandle(usearch_openFromCollator(needle.utf16(), icu_support::icuLength(needle), text.utf16(),
                                                 icu_support::icuLength(text), collator.toUCollator(), nullptr,
                                                 &status),
                        &usearch_close);
}

} // namespace

std::optional<TextRange> rangeOfIgnoringCaseAndDiacritics(QStringView text, QStringView needle, qsizetype from)
{
    if (needle.isEmpty() || from < 0 || from >= text.size())
        return std::nullopt;
    icu::RuleBasedCollator* collator = primaryRootCollator();
    if (!collator)
        return std::nullopt;

    // ICU copies the text it searches whole, 10 MB for a note of 5 MB on each look: a long text
    // is searched in growing windows from its start, so a match near `from` costs only its
    // window. A window's match counts when it ends well before the window does: only a match
    // longer than that margin could reach past the window and start earlier.
    const qsizetype margin = std::max<qsizetype>(windowMargin, 4 * needle.size());
    for (qsizetype window = firstSearchWindow;; window *= 8) {
        const bool whole = text.size() - from <= window;
        const QStringView part = whole ? text : text.left(from + window);
        UErrorCode status = U_ZERO_ERROR;
        const SearchHandle search = openSearch(part, needle, *collator, status);
        if (U_FAILURE(status) || !search)
            return std::nullopt;
        const int32_t start = usearch_following(search.get(), static_cast<int32_t>(from), &status);
        if (U_FAILURE(status))
            return std::nullopt;
        if (start != USEARCH_DONE) {
            const TextRange found {start, usearch_getMatchedLength(search.get())};
            if (whole || found.end() <= part.size() - margin)
                return found;
        } else if (whole) {
            return std::nullopt;
        }
    }
}

bool containsIgnoringCaseAndDiacritics(QStringView text, QStringView needle)
{
    return rangeOfIgnoringCaseAndDiacritics(text, needle).has_value();
}

std::vector<TextRange> rangesOfIgnoringCaseAndDiacritics(QStringView text, QStringView needle, std::size_t limit,
                                                         const std::atomic<bool>* stop)
{
    std::vector<TextRange> ranges;
    icu::RuleBasedCollator* collator = primaryRootCollator();
    if (needle.isEmpty() || text.isEmpty() || limit == 0 || !collator)
        return ranges;
    UErrorCode status = U_ZERO_ERROR;
    const SearchHandle search = openSearch(text, needle, *collator, status);
    if (U_FAILURE(status) || !search)
        return ranges;
    for (int32_t start = usearch_first(search.get(), &status); U_SUCCESS(status) && start != USEARCH_DONE;
         start = usearch_next(search.get(), &status)) {
        ranges.push_back(TextRange{start, usearch_getMatchedLength(search.get())});
        if (ranges.size() >= limit || (stop != nullptr && stop->load(std::memory_order_relaxed)))
            break;
    }
    return ranges;
}

} // namespace pellora::text
