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

// Pasted HTML as body text. Only images embedded as data: URLs are kept (as "image.png"
// attachments with the image's bytes); file:, remote and any other images are dropped, and
// nothing is ever loaded from outside. Nothing when the HTML is beyond the paste limits
// (PastedHtmlBounds.h): the paste then takes the plain text.
std::optional<AttributedText> attributedTextFromHtml(const QString& html);

// A body as the read-only display shows it: every run but images in the label colour, links in
// the link colour, and web addresses written as text made into links.
AttributedText displayedBody(const AttributedText& text);

} // namespace pellora
