#pragma once

#include "store/PhotoAttachment.h"

#include <QString>

#include <vector>

namespace pellora {

// What the photo views show for a photo's recognition, decided without pixels.

// The status a view shows for a stored status string: any string but the four is "pending".
PhotoAttachment::OCRStatus displayedOCRStatus(const QString& rawStatus);

// The badge in a thumbnail's corner.
struct OCRStatusBadgeAppearance {
    enum class Kind { none, spinner, completed, failed };
    Kind kind = Kind::none;
    QString symbol;         // symbol name; empty for none and spinner
    QString accessibleName; // empty when nothing is shown
};
OCRStatusBadgeAppearance ocrStatusBadge(PhotoAttachment::OCRStatus status);

// The result area of the photo detail sheet.
enum class PhotoTextState { pending, processing, text, noText, failed };
PhotoTextState photoTextState(const QString& rawStatus, const QString& ocrText);
// The sentence shown for every state but `text` ("Text extraction pending...", ...).
QString photoTextStateMessage(PhotoTextState state);

// A confidence (0 to 1) as a whole percentage, cut toward zero: 0.876 gives 87 and 0.999 gives
// 99. The product is nudged by far less than a percent first, so that a value written with two
// decimals (0.57) is not cut one short by binary rounding (0.57 × 100 = 56.999...). Out-of-range
// values are clamped to 0..100; NaN gives 0.
int confidencePercent(double confidence);
// "87% confidence", the detail sheet's line.
QString confidenceLine(double confidence);

// The review sheet's confidence badge: its tier decides symbol and colour.
enum class ConfidenceTier { high, medium, low };
ConfidenceTier confidenceTier(double confidence); // >= 0.8 high, >= 0.5 medium, else low
struct ConfidenceBadgeAppearance {
    ConfidenceTier tier = ConfidenceTier::low;
    QString symbol;
    QString colorName; // "green", "orange", "red"
    QString text;      // "87%"
};
ConfidenceBadgeAppearance confidenceBadge(double confidence);
// The review shows the badge only for a recognition that reported some confidence.
inline bool showsConfidenceBadge(double confidence) { return confidence > 0.0; }

// ---- The attached-photo grid ----

// The photos by sortOrder, smallest first; equal values keep the order they came in.
std::vector<PhotoAttachment*> photosInGridOrder(std::vector<PhotoAttachment*> photos);

// The accessible name of a grid cell.
QString photoCellAccessibleName(bool hasOCRText);
inline QString photoCellAccessibleDescription() { return QStringLiteral("Opens the photo"); }

// The context menu of a grid cell, in order.
enum class PhotoMenuItem { deletePhoto, copyText };
std::vector<PhotoMenuItem> photoMenuItems(bool canDelete, bool hasOCRText);
QString photoMenuItemTitle(PhotoMenuItem item);

} // namespace pellora
