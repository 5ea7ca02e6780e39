/*
 * Translates a photo's stored recognition state and confidence into what the views draw: enum
 * values, symbol and colour names, and sentences. A raw status string passes through
 * displayedOCRStatus first, so the switches deal only with the enum. The confidence functions meet
 * in confidenceBadge, which takes its tier from the raw number and its text from the cut
 * percentage. No state is kept between calls, so they can come in any order.
 */
#include "photos/OCRStatusDisplay.h"

#include <algorithm>
#include <cmath>

namespace pellora {

PhotoAttachment::OCRStatus displayedOCRStatus(const QString& rawStatus)
{
    return PhotoAttachment::ocrStatusFromRawValue(rawStatus).value_or(PhotoAttachment::OCRStatus::pending);
}

OCRStatusBadgeAppearance ocrStatusBadge(PhotoAttachment::OCRStatus status)
{
    using Kind = OCRStatusBadgeAppearance::Kind;
    switch (status) {
    case PhotoAttachment::OCRStatus::pending:
        // The default appearance has Kind::none, so a waiting photo shows no badge at all; a
        // stored string that displayedOCRStatus does not know ends up here too.
        return {};
    case PhotoAttachment::OCRStatus::processing:
        return { Kind::spinner, {}, QStringLiteral("Recognising text") };
    case PhotoAttachment::OCRStatus::completed:
        return { Kind::completed, QStringLiteral("text.viewfinder"), QStringLiteral("Text recognised") };
    case PhotoAttachment::OCRStatus::failed:
        return { Kind::failed, QStringLiteral("exclamationmark.triangle.fill"),
                 QStringLiteral("Text recognition failed") };
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point out a newly added status.
    return {};
}

PhotoTextState photoTextState(const QString& rawStatus, const QString& ocrText)
{
    switch (displayedOCRStatus(rawStatus)) {
    case PhotoAttachment::OCRStatus::pending:
        return PhotoTextState::pending;
    case PhotoAttachment::OCRStatus::processing:
        return PhotoTextState::processing;
    case PhotoAttachment::OCRStatus::completed:
        // A finished run splits in two here: "" gives noText, which has its own message, while
        // anything with a length, even a single space, counts as text.
        return ocrText.isEmpty() ? PhotoTextState::noText : PhotoTextState::text;
    case PhotoAttachment::OCRStatus::failed:
        return PhotoTextState::failed;
    }
    return PhotoTextState::pending;
}

QString photoTextStateMessage(PhotoTextState state)
{
    switch (state) {
    case PhotoTextState::pending:
        return QStringLiteral("Text extraction pending...");
    case PhotoTextState::processing:
        return QStringLiteral("Extracting text...");
    case PhotoTextState::text:
        return {};
    case PhotoTextState::noText:
        return QStringLiteral("No text found in image");
    case PhotoTextState::failed:
        return QStringLiteral("Text extraction failed");
    }
    return {};
}

int confidencePercent(double confidence)
{
    // NaN must leave before the clamp: its comparisons with the bounds are false, so it would pass
    // through, and converting NaN to int is undefined.
    if (std::isnan(confidence))
        return 0;
    const double percent = std::clamp(confidence * 100.0, 0.0, 100.0);
    // The nudge comes after the clamp, so a full 100.0 becomes 100.0000001 and still floors to
    // 100.
    return static_cast<int>(std::floor(percent + 1e-7));
}

QString confidenceLine(double confidence)
{
    return QString::number(confidencePercent(confidence)) + QStringLiteral("% confidence");
}

ConfidenceTier confidenceTier(double confidence)
{
    // The raw value is compared, not the percentage: 0.7999 is medium and reads 79%. NaN fails
    // both comparisons and ends as low, which agrees with its 0%.
    if (confidence >= 0.8)
        return ConfidenceTier::high;
    if (confidence >= 0.5)
        return ConfidenceTier::medium;
    return ConfidenceTier::low;
}

ConfidenceBadgeAppearance confidenceBadge(double confidence)
{
    ConfidenceBadgeAppearance badge;
    badge.tier = confidenceTier(confidence);
    switch (badge.tier) {
    case ConfidenceTier::high:
        badge.symbol = QStringLiteral("checkmark.circle.fill");
        badge.colorName = QStringLiteral("green");
        break;
    case ConfidenceTier::medium:
        badge.symbol = QStringLiteral("exclamationmark.circle.fill");
        badge.colorName = QStringLiteral("orange");
        break;
    case ConfidenceTier::low:
        badge.symbol = QStringLiteral("questionmark.circle.fill");
        badge.colorName = QStringLiteral("red");
        break;
    }
    badge.text = QString::number(confidencePercent(confidence)) + QLatin1Char('%');
    return badge;
}

std::vector<PhotoAttachment*> photosInGridOrder(std::vector<PhotoAttachment*> photos)
{
    // Only the by-value vector of pointers is reordered, not the photos. The comparison
    // dereferences both pointers, so none may be null.
    std::stable_sort(photos.begin(), photos.end(),
                     [](const PhotoAttachment* a, const PhotoAttachment* b) { return a->sortOrder() < b->sortOrder(); });
    return photos;
}

QString photoCellAccessibleName(bool hasOCRText)
{
    return hasOCRText ? QStringLiteral("Photo with recognised text") : QStringLiteral("Photo");
}

std::vector<PhotoMenuItem> photoMenuItems(bool canDelete, bool hasOCRText)
{
    std::vector<PhotoMenuItem> items;
    // The order of these pushes is the order of the menu; with both flags false the list is empty.
    if (canDelete)
        items.push_back(PhotoMenuItem::deletePhoto);
    if (hasOCRText)
        items.push_back(PhotoMenuItem::copyText);
    return items;
}

QString photoMenuItemTitle(PhotoMenuItem item)
{
    // Whatever is not deletePhoto is titled "Copy Text", so a new menu item needs a case of its
    // own here.
    return item == PhotoMenuItem::deletePhoto ? QStringLiteral("Delete Photo") : QStringLiteral("Copy Text");
}

} // namespace pellora
