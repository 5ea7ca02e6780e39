#pragma once

#include "richtext/document/AttributedText.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace pellora {

// Our own clipboard type for body text: flat RTFD bytes, so images travel with the text (the
// desktop clipboard has no RTFD type).
inline QString bodyClipboardMimeType()
{
    return QStringLiteral("application/x-pellora-body");
}

std::optional<QByteArray> encodeBodyForClipboard(const AttributedText& text);
// Checkboxes get new identities, as in any body read from bytes.
std::optional<AttributedText> decodeBodyFromClipboard(const QByteArray& bytes);

// The images a paste of HTML left out, by why.
struct PastedImagesLeftOut {
    qsizetype beyondCount = 0;  // after the most images a paste keeps (PastedHtmlLimits::maxImages)
    qsizetype beyondRedraw = 0; // past the pixels a paste redraws smaller (maxWideImagePixels)
    qsizetype tooLarge = 0;     // beyond the image bound (base/ImageReading.h)

    qsizetype total() const { return beyondCount + beyondRedraw + tooLarge; }
};

// What the user is told of the images a paste left out: one sentence a reason; empty when none
// were.
QString leftOutImagesSentence(const PastedImagesLeftOut& leftOut);

// What the user is told when a paste took the plain text of HTML beyond the paste limits.
QString pastedAsPlainTextSentence();

// Pasted HTML as body text. Only images embedded as data: URLs are kept (as "image.png"
// attachments with the image's bytes); file:, remote and any other images are dropped, and
// nothing is ever loaded from outside. Images beyond the paste's bounds on images, or beyond the
// image bound, are left out, the first ones kept (`leftOut`, when given, counts them). Nothing when
// the HTML is beyond the other paste limits (PastedHtmlBounds.h): the paste then takes the plain
// text.
std::optional<AttributedText> attributedTextFromHtml(const QString& html, PastedImagesLeftOut* leftOut = nullptr);

// A body as the read-only display shows it: every run but images in the label colour, links in
// the link colour, and web addresses written as text made into links.
AttributedText displayedBody(const AttributedText& text);

} // namespace pellora
