#include "base/TextSearch.h"

#include "base/IcuSupport.h"

#include <unicode/tblcoll.h>
#include <unicode/usearch.h>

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

    UErrorCode status = U_ZERO_ERROR;
    const SearchHandle search = openSearch(text, needle, *collator, status);
    if (U_FAILURE(status) || !search)
        return std::nullopt;
    const int32_t start = usearch_following(search.get(), static_cast<int32_t>(from), &status);
    if (U_FAILURE(status) || start == USEARCH_DONE)
        return std::nullopt;
    return TextRange{start, usearch_getMatchedLength(search.get())};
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
