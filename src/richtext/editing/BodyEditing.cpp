/*
 * Changes an AttributedText in place in two ways: attribute edits run a callback over a range, and
 * insertions go in at an index with attributes built for that spot. Character toggles work on the
 * clamped range itself, while indenting and restyling first widen it to whole paragraphs through
 * paragraphRangeOf. Nothing is remembered between calls, so each one reads what it needs from the
 * text before changing it.
 */
#include "richtext/editing/BodyEditing.h"

#include "richtext/BodyConventions.h"
#include "richtext/CheckboxAttributes.h"

#include <algorithm>

namespace pellora {

namespace {

// Clamps [location, location + length) into the text.
std::pair<int, int> clampedRange(const AttributedText& text, int location, int length)
{
    // The start is clamped first because the room left for the count depends on it. In a text of
    // 10 units, location 8 with length 5 gives {8, 2}, and location 12 gives {10, 0}. A negative
    // location moves to 0 without shortening the length.
    const int start = std::clamp(location, 0, text.length());
    const int count = std::clamp(length, 0, text.length() - start);
    return {start, count};
}

void toggleTrait(AttributedText& text, int location, int length, bool TextFont::* trait)
{
    const auto [start, count] = clampedRange(text, location, length);
    if (count == 0)
        return;
    // The member pointer picks bold or italic, so both toggles share this code. The new value
    // comes from the attributes being modified, not from the start of the range.
    text.modifyAttributes(start, count, [trait](TextAttributes& attributes) {
        if (attributes.font)
            (*attributes.font).*trait = !((*attributes.font).*trait);
    });
}

void toggleLineStyle(AttributedText& text, int location, int length, int TextAttributes::* style)
{
    const auto [start, count] = clampedRange(text, location, length);
    if (count < 1)
        return;
    // Read before anything is modified, and valid as an index because the count is at least 1. Any
    // nonzero style counts as on: a first character with style 2 turns the whole range to 0.
    const int value = text.attributesAt(start).*style == 0 ? 1 : 0;
    text.modifyAttributes(start, count, [style, value](TextAttributes& attributes) { attributes.*style = value; });
}

// The body attributes in the paragraph style of the paragraph at index, so that a marker or a
// date put into an indented paragraph keeps its indent.
TextAttributes insertedAttributes(const AttributedText& text, int index, double noteTextSize)
{
    TextAttributes attributes = bodyAttributes(noteTextSize);
    // At the end of the text there is no character at index, so the last one is used: with length
    // 5, index 5 reads character 4. An empty text keeps the paragraph style bodyAttributes gives.
    if (!text.isEmpty())
        attributes.paragraph = text.attributesAt(std::min(index, text.length() - 1)).paragraph;
    return attributes;
}

int insertInBodyAttributes(AttributedText& text, int index, const QString& inserted, double noteTextSize)
{
    // insertedAttributes bounds the index only from above, so a negative one has to be brought to
    // 0 before the call.
    const int at = std::clamp(index, 0, text.length());
    text.insert(at, inserted, insertedAttributes(text, at, noteTextSize));
    return int(inserted.size());
}

} // namespace

TextAttributes bodyAttributes(double noteTextSize)
{
    TextAttributes attributes;
    attributes.font = TextFont::system(noteTextSize);
    attributes.colorRole = ColorRole::label;
    return attributes;
}

void toggleBold(AttributedText& text, int location, int length)
{
    toggleTrait(text, location, length, &TextFont::bold);
}

void toggleItalic(AttributedText& text, int location, int length)
{
    toggleTrait(text, location, length, &TextFont::italic);
}

void toggleUnderline(AttributedText& text, int location, int length)
{
    toggleLineStyle(text, location, length, &TextAttributes::underlineStyle);
}

void toggleStrikethrough(AttributedText& text, int location, int length)
{
    toggleLineStyle(text, location, length, &TextAttributes::strikethroughStyle);
}

int insertBulletPrefix(AttributedText& text, int index, double noteTextSize)
{
    return insertInBodyAttributes(text, index, bulletMarker(), noteTextSize);
}

int insertNumberPrefix(AttributedText& text, int index, qint64 number, double noteTextSize)
{
    return insertInBodyAttributes(text, index, numberedMarker(number), noteTextSize);
}

QString insertCheckbox(AttributedText& text, int index, double noteTextSize)
{
    const int at = std::clamp(index, 0, text.length());
    // Taken before either insertion, and copied into the box before the identity is set, so the
    // space never carries a checkbox identity.
    const TextAttributes space = insertedAttributes(text, at, noteTextSize);
    TextAttributes box = space;
    box.checkboxID = newCheckboxID();
    box.checkboxState = false;
    // Both pieces go in at the same index, so the second pushes the first to the right. Inserting
    // the space first is what leaves the box in front of it.
    text.insert(at, QStringLiteral(" "), space);
    text.insert(at, QString(QChar(kOpenCheckboxCharacter)), box);
    return box.checkboxID;
}

bool setCheckboxState(AttributedText& text, const QString& checkboxID, bool done)
{
    // An empty identity would match the first run that has no checkbox and overwrite its first
    // character.
    if (checkboxID.isEmpty())
        return false;
    for (const AttributedText::Run& run : text.runs()) {
        if (run.attributes->checkboxID != checkboxID)
            continue;
        // Position and attributes are copied out before replace changes the text, and the return
        // right after it keeps the loop from going on over runs that described the old text.
        const int position = run.start;
        TextAttributes attributes = run.attributes;
        attributes.checkboxState = done;
        // One unit replaces one unit, so no later position moves. Passing the copied attributes
        // keeps the identity on the new character, and the box can be found again at the next
        // click.
        text.replace(position, 1, QString(QChar(done ? kDoneCheckboxCharacter : kOpenCheckboxCharacter)), attributes);
        return true;
    }
    return false;
}

ParagraphSpan paragraphRangeOf(const QString& text, int location, int length)
{
    const int start = std::clamp(location, 0, int(text.size()));
    // A negative length counts as zero, and the end can't fall before the start.
    const int end = std::clamp(start + std::max(length, 0), start, int(text.size()));
    const std::vector<ParagraphSpan> spans = paragraphsIn(text, start, end);
    if (spans.empty())
        return ParagraphSpan{start, start, start};
    // Joins the first and last paragraph touched. In "ab\ncd\n", location 1 with length 3 reaches
    // into both lines, so the span runs from 0 to 6.
    return ParagraphSpan{spans.front().start, spans.back().contentEnd, spans.back().end};
}

bool indentParagraphs(AttributedText& text, int location, int length)
{
    const ParagraphSpan range = paragraphRangeOf(text.string(), location, length);
    if (range.end <= range.start)
        return false;
    text.modifyAttributes(range.start, range.end - range.start, [](TextAttributes& attributes) {
        // Both indents move by the same step, so a first line that hangs out from the rest keeps
        // its offset.
        attributes.paragraph.headIndent += kIndentStep;
        attributes.paragraph.firstLineHeadIndent += kIndentStep;
    });
    return true;
}

bool outdentParagraphs(AttributedText& text, int location, int length)
{
    const ParagraphSpan range = paragraphRangeOf(text.string(), location, length);
    if (range.end <= range.start)
        return false;
    text.modifyAttributes(range.start, range.end - range.start, [](TextAttributes& attributes) {
        // Each indent stops at 0 separately, so the offset between them can shrink. With the 24 pt
        // step, indents of 36 and 12 become 12 and 0, and indenting again gives 36 and 24.
        attributes.paragraph.headIndent = std::max(0.0, attributes.paragraph.headIndent - kIndentStep);
        attributes.paragraph.firstLineHeadIndent = std::max(0.0, attributes.paragraph.firstLineHeadIndent - kIndentStep);
    });
    return true;
}

void applyTextStyleToParagraphs(AttributedText& text, NoteTextStyle style, int location, int length,
                                double noteTextSize)
{
    if (text.isEmpty())
        return;
    // Unlike the toggles, a count of 0 isn't turned away here: a bare caret still restyles the
    // paragraph it stands in.
    const auto [start, count] = clampedRange(text, location, length);
    const ParagraphSpan range = paragraphRangeOf(text.string(), start, count);
    if (range.end <= range.start)
        return;
    const TextFont styleFont = fontForTextStyle(style, noteTextSize);
    text.modifyAttributes(range.start, range.end - range.start, [&](TextAttributes& attributes) {
        if (style != NoteTextStyle::body || !attributes.font) {
            attributes.font = styleFont;
            return;
        }
        // At a note text size of 14, a 15 pt run (ratio 1.07) keeps its bold and a 16 pt run
        // (1.14) loses it. A size of 0 or less skips the division and drops bold.
        const bool bodySized = noteTextSize > 0 && attributes.font->pointSize / noteTextSize < 1.1;
        // Starting from the style font replaces the run's size and everything else about its font;
        // just the two traits below are carried over.
        TextFont font = styleFont;
        font.italic = attributes.font->italic;
        font.bold = attributes.font->bold && bodySized;
        attributes.font = font;
    });
}

QString shortDateText(const QDate& date, const QLocale& locale)
{
    return locale.toString(date, QLocale::ShortFormat);
}

int insertDate(AttributedText& text, int index, const QDate& date, const QLocale& locale, double noteTextSize)
{
    return insertInBodyAttributes(text, index, shortDateText(date, locale), noteTextSize);
}

} // namespace pellora
