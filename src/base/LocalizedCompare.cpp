/*
 * Orders two strings by the collation rules of the default QLocale, through an ICU collator kept
 * per thread. The less-than form calls the three-way compare and settles its ties by code point.
 * When ICU gives no collator or reports an error, the comparison falls back to lowercased text, so
 * a caller still gets an order.
 */
#include "base/LocalizedCompare.h"

#include "base/IcuSupport.h"
#include "base/Text.h"

#include <QLocale>

#include <unicode/coll.h>

#include <memory>

namespace pellora::text {

namespace {

// One collator per thread (a collator in use must not be shared), rebuilt when the locale changes.
icu::Collator* caseInsensitiveCollator()
{
    struct Cached {
        QString localeName;
        std::unique_ptr<icu::Collator> collator;
    };
    thread_local Cached cached;
    const QString localeName = QLocale().name();
    if (cached.collator && cached.localeName == localeName)
        return cached.collator.get();

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale(localeName.toLatin1().constData()), status));
    // A failure leaves the cache as it was, so the next call tries to create the collator again.
    if (U_FAILURE(status) || !collator)
        return nullptr;
    // Secondary strength: base letters and accents count, letter case does not.
    collator->setStrength(icu::Collator::SECONDARY);
    cached.localeName = localeName;
    cached.collator = std::move(collator);
    return cached.collator.get();
}

} // namespace

int localizedCaseInsensitiveCompare(QStringView a, QStringView b)
{
    icu::Collator* collator = caseInsensitiveCollator();
    if (!collator)
        return compareCanonical(lowercased(a), lowercased(b));
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        collator->compare(a.utf16(), icu_support::icuLength(a), b.utf16(), icu_support::icuLength(b), status);
    if (U_FAILURE(status))
        return compareCanonical(lowercased(a), lowercased(b));
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

bool localizedCaseInsensitiveLess(QStringView a, QStringView b)
{
    const int order = localizedCaseInsensitiveCompare(a, b);
    // Accents already count in the first comparison; only texts it finds equal reach the code
    // points.
    return order != 0 ? order < 0 : compareCodePoints(a, b) < 0;
}

} // namespace pellora::text
