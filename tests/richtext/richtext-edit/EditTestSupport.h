/*
 * Builds small attributed bodies for rich text tests and describes in words how two of them
 * differ. bodyOf gives one text uniform body attributes, while runsOf joins pieces that carry
 * their own attributes, which withFont can derive from a base set. firstDifference compares the
 * characters of two bodies first, then their attributes position by position, and stops at the
 * first mismatch.
 */
#pragma once

#include "richtext/BodyConventions.h"
#include "richtext/document/AttributedText.h"
#include "richtext/editing/BodyEditing.h"

#include <QString>

#include <initializer_list>
#include <utility>

namespace pellora::test {

// A body in the body attributes at size 15, with runs given as (text, change) pairs.
inline AttributedText bodyOf(const QString& text, double size = 15)
{
    return AttributedText(text, bodyAttributes(size));
}

// Changes its own copy, so the caller's base attributes can be reused for other runs. The whole
// font is replaced, so leaving out bold or italic turns it off.
inline TextAttributes withFont(TextAttributes attributes, double size, bool bold = false, bool italic = false)
{
    attributes.font = TextFont::system(size, bold, italic);
    return attributes;
}

inline AttributedText runsOf(std::initializer_list<std::pair<QString, TextAttributes>> runs)
{
    AttributedText text;
    for (const auto& [piece, attributes] : runs)
        text.append(piece, attributes);
    return text;
}

// Where two bodies first differ, for failure messages.
inline std::string firstDifference(const AttributedText& a, const AttributedText& b)
{
    // Text goes first because the attribute loop reads b at a's positions, which needs equal
    // lengths. "abc" against "abd" reports position 2; when one text is a prefix of the other, the
    // position is the shorter length.
    if (a.string() != b.string()) {
        int i = 0;
        while (i < a.length() && i < b.length() && a.string()[i] == b.string()[i])
            ++i;
        return "text differs at " + std::to_string(i) + ": \"" + a.string().mid(i, 12).toStdString() + "\" vs \""
               + b.string().mid(i, 12).toStdString() + "\"";
    }
    for (int i = 0; i < a.length(); ++i) {
        const TextAttributes& x = a.attributesAt(i);
        const TextAttributes& y = b.attributesAt(i);
        if (x == y)
            continue;
        // Several kinds of difference at one position are gathered into the same message.
        std::string what;
        if (x.font != y.font)
            what += " font(" + (x.font ? std::to_string(x.font->pointSize) + (x.font->bold ? "b" : "") + x.font->family.toStdString() : std::string("none"))
                    + " vs " + (y.font ? std::to_string(y.font->pointSize) + (y.font->bold ? "b" : "") + y.font->family.toStdString() : std::string("none")) + ")";
        if (x.underlineStyle != y.underlineStyle || x.strikethroughStyle != y.strikethroughStyle)
            what += " lines";
        if (x.colorRole != y.colorRole || x.color != y.color)
            what += " colour(" + std::to_string(int(x.colorRole)) + " vs " + std::to_string(int(y.colorRole)) + ")";
        if (x.link != y.link)
            what += " link";
        if (x.attachment != y.attachment)
            what += " attachment";
        if (!(x.paragraph == y.paragraph))
            what += " paragraph(" + std::to_string(x.paragraph.headIndent) + "/" + std::to_string(x.paragraph.firstLineHeadIndent)
                    + " vs " + std::to_string(y.paragraph.headIndent) + "/" + std::to_string(y.paragraph.firstLineHeadIndent) + ")";
        if (x.checkboxID != y.checkboxID || x.checkboxState != y.checkboxState)
            what += " checkbox";
        return "attributes differ at " + std::to_string(i) + " (U+" + QString::number(a.string()[i].unicode(), 16).toStdString()
               + "):" + what;
    }
    // Equal bodies end here too, so the message means something only after a comparison has
    // failed.
    return "runs differ only in how they are cut";
}

} // namespace pellora::test
