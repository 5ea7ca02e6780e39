#pragma once

#include <QString>
#include <QStringView>

namespace pellora {

// How much pasted HTML the editor reads as formatted text. Qt's HTML reader runs on the GUI
// thread; its time grows with the square of the nesting depth (100,000 nested elements take
// minutes), faster than the number of elements, and with the square of the number of images.
// Beyond these bounds a paste takes the plain text instead. Ordinary pages and documents stay far
// below them.
struct PastedHtmlLimits {
    qsizetype maxCharacters = 32 * 1024 * 1024; // the whole markup, embedded images included
    qsizetype maxElements = 50'000;
    qsizetype maxImages = 500;
    int maxDepth = 256;
    qsizetype maxTextCharacters = 4 * 1024 * 1024; // outside tags
};

// Whether the HTML stays within the limits, found in one pass that stops at the first bound
// crossed. The depth is the nesting Qt's reader builds (QtHtmlNesting.h).
bool pastedHtmlWithinLimits(QStringView html, const PastedHtmlLimits& limits = {});

// The text of HTML without its markup, for a paste whose HTML is beyond the limits and that
// brings no plain text of its own: tags dropped, scripts and styles left out, white space
// collapsed, the common character references decoded, a line break after each block.
QString textOfHtml(QStringView html);

} // namespace pellora
