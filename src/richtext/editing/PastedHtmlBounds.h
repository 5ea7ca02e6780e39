#pragma once

#include <QString>
#include <QStringView>

namespace pellora {

// How much pasted HTML the editor reads as formatted text: the paste runs on the GUI thread, and
// at these bounds it takes under half a second (bench/README.md). Qt's HTML reader takes time
// growing with the square of the nesting depth (100,000 nested elements take minutes), faster
// than the number of elements, and with the square of the number of images; laying out a long
// paragraph grows faster than its length; the clean-up after a paste decodes every image wider
// than a body shows one to redraw it. Images beyond their bounds are left out of the paste (the
// first ones are kept, with all the text); beyond the other bounds a paste takes the plain text
// instead. Ordinary pages and documents stay below them.
struct PastedHtmlLimits {
    qsizetype maxCharacters = 32 * 1024 * 1024; // the whole markup, embedded images included
    qsizetype maxElements = 20'000;
    qsizetype maxImages = 500;
    int maxDepth = 256;
    qsizetype maxTextCharacters = 256 * 1024;  // outside tags
    qint64 maxWideImagePixels = 24'000'000;    // of the images wider than a body shows one
};

// Whether the HTML stays within the limits on its markup (all but the images' pixels, which
// attributedTextFromHtml checks), found in one pass that stops at the first bound crossed. The
// depth is the nesting Qt's reader builds (QtHtmlNesting.h).
bool pastedHtmlWithinLimits(QStringView html, const PastedHtmlLimits& limits = {});

// The HTML with the img elements after the first `maxImages` taken out (the nesting Qt reads is
// the same: an img holds nothing), and how many were taken out.
QString withImagesUpTo(const QString& html, qsizetype maxImages, qsizetype* removed);

// The text of HTML without its markup, for a paste whose HTML is beyond the limits and that
// brings no plain text of its own: tags dropped, scripts and styles left out, white space
// collapsed, the common character references decoded, a line break after each block.
QString textOfHtml(QStringView html);

} // namespace pellora
