#pragma once

#include "richtext/document/AttributedText.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace pellora {

// Bounds on what a body read from outside may hold. Bodies come from archives and sync, so
// every count and size is capped and deep nesting is refused before any work is done on it.
struct RtfLimits {
    static constexpr qsizetype maxInputBytes = qsizetype(256) * 1024 * 1024;
    static constexpr int maxGroupDepth = 128;
    static constexpr int maxTableEntries = 10000; // fonts, colours, lists, list overrides
    static constexpr int maxAttachments = 10000;
    // Tab stops of one paragraph, as many as other writers allow; later ones are not kept.
    static constexpr int maxTabStops = 64;
};

enum class RtfReadError {
    none,
    notRtf,        // the bytes do not begin with "{\rtf"
    tooLarge,      // more bytes than RtfLimits::maxInputBytes
    tooDeep,       // groups nested deeper than RtfLimits::maxGroupDepth
    tooManyEntries // a table or the attachments exceed their cap
};

// Gives the bytes of an attachment file by the name the RTF text uses for it, or nothing.
using RtfAttachmentLookup = std::function<std::optional<QByteArray>(const QString& fileName)>;

struct RtfReadResult {
    std::optional<AttributedText> text;
    RtfReadError error = RtfReadError::none;
};

// Reads RTF in the dialect the macOS text system writes, and the common RTF it shares with other
// writers (LibreOffice's forms included). Text lists come back as paragraph text lists without
// their drawn markers, wherever the paragraph's list words stand; attachments (\NeXTGraphic) as
// U+FFFC with the file's name and, through lookup, its bytes; PNG and JPEG pictures (\pict, on
// its own, in {\*\shppict} or as the picture of a shape, {\shp ... {\sp{\sn pib}{\sv {\pict}}}})
// as U+FFFC with an "image.png" or "image.jpg" attachment holding their bytes, at the size the
// document shows them. Alignment, paragraph spacing, line spacing, tab stops, superscript and
// baseline offset are kept. Table cells and rows read as paragraphs. Complex-script and East Asian
// text, and the spaces and digits laid out with it, take the associated properties given for it.
RtfReadResult readRtf(const QByteArray& rtf, const RtfAttachmentLookup& lookup = {});

// The tab stops the text system gives a paragraph of its own: twelve, 28 points apart. A body
// holds them as no tab stops, and its RTF names them for a paragraph that has none.
const QList<TabStop>& textSystemDefaultTabStops();

// Whether a font name stands for the system font (".AppleSystemUIFont", ".SFNS-Bold", ...).
bool isSystemFontName(const QString& fontName);
// Weight and slant that a PostScript-style font name carries in its style part ("-BoldItalic").
bool fontNameIsBold(const QString& fontName);
bool fontNameIsItalic(const QString& fontName);

} // namespace pellora
