#pragma once

#include "richtext/document/AttributedText.h"

#include <QByteArray>

#include <optional>

namespace pellora {

// A body as flat RTFD: "TXT.rtf" with the RTF text and one file per attachment.
// Nothing when the bytes are not a flat RTFD, or its text is not readable RTF.
std::optional<AttributedText> readRtfd(const QByteArray& data);

// Nothing when the body would exceed what the readers accept.
std::optional<QByteArray> writeRtfd(const AttributedText& text);

} // namespace pellora
