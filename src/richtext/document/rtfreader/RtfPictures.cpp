/*
 * Settles the size a picture is shown at and gives pictures their place in the text as attachment
 * characters. A shape's box wins over the picture's own goal, scale and pixels. The attachment
 * character refers to the last entry of m_attachments, so that entry must be added before
 * appendAttachmentCharacter runs.
 */
#include "richtext/document/rtfreader/RtfParser.h"

#include <algorithm>
#include <cmath>

namespace pellora::rtfreader {

std::pair<double, double> shownPictureSize(const PictureGeometry& picture, const ShapeBox* shape)
{
    constexpr double maxPoints = 100000;
    if (shape && shape->width() > 0 && shape->height() > 0)
        return {std::min(maxPoints, shape->width() / 20.0), std::min(maxPoints, shape->height() / 20.0)};
    const bool proportions = picture.widthPixels > 0 && picture.heightPixels > 0;
    double width = picture.widthGoal / 20.0;
    double height = picture.heightGoal / 20.0;
    // With a goal width of 1440 twips and 200 by 100 pixels, the width is 72 points and the
    // missing height becomes 36.
    if (width <= 0 && height > 0 && proportions)
        width = height * picture.widthPixels / picture.heightPixels;
    else if (height <= 0 && width > 0 && proportions)
        height = width * picture.heightPixels / picture.widthPixels;
    if (width <= 0)
        width = picture.widthPixels * 0.75;
    if (height <= 0)
        height = picture.heightPixels * 0.75;
    // A scale of 0 or less counts as 100 per cent. Multiplying by 20 and dividing again rounds to
    // whole twips.
    const auto scaled = [&](double points, int percent) {
        return std::round(std::clamp(points * (percent > 0 ? percent : 100) / 100.0, 0.0, maxPoints) * 20) / 20;
    };
    return {scaled(width, picture.scaleX), scaled(height, picture.scaleY)};
}

std::optional<RtfParser::AttachmentRef> RtfParser::embeddedPicture(const ShapeBox& box) const
{
    // Only pictures an image file can hold as they are; metafiles and bitmaps of other writers
    // have no file form here.
    const QByteArray& data = m_picture.data;
    const bool png = m_picture.kind == PictureKind::png && data.startsWith("\x89PNG\r\n\x1a\n");
    const bool jpeg = m_picture.kind == PictureKind::jpeg && data.startsWith("\xff\xd8\xff");
    if (!png && !jpeg)
        return std::nullopt;
    const auto [width, height] = shownPictureSize(m_picture.geometry, &box);
    return AttachmentRef{png ? QStringLiteral("image.png") : QStringLiteral("image.jpg"), width, height, data};
}

void RtfParser::appendAttachmentCharacter()
{
    // A waiting first half belongs before the picture, and the open tab set must be closed before
    // the format is copied.
    releaseHighSurrogate();
    closeTabSet();
    Format format = state().format;
    format.attachment = int(m_attachments.size()) - 1; // its own index: never merges with a run
    m_runs.push_back(RawRun{1, format});
    m_text.append(QChar(kAttachmentCharacter));
}

} // namespace pellora::rtfreader
