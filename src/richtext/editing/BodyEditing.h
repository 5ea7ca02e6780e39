#pragma once

#include "richtext/NoteTextStyle.h"
#include "richtext/document/AttributedText.h"

#include <QDate>
#include <QLocale>
#include <QString>

namespace pellora {

// The editing operations behind the formatting toolbar, the text-style menu and checkbox
// clicks. Each works on a body value and knows nothing of the editor; the host applies one to a
// copy of the body and hands the result back to the editor, which makes it one undo step.
// Positions and lengths are UTF-16 units and are clamped into the text.

// What every piece of text the system inserts carries: the regular system font at the note
// text size (not rounded) and the label colour.
TextAttributes bodyAttributes(double noteTextSize);

// Flips bold (italic) on each font run of the range by itself, so a half-bold selection comes
// out inverted half by half. Runs without a font are left alone.
void toggleBold(AttributedText& text, int location, int length);
void toggleItalic(AttributedText& text, int location, int length);

// The whole range follows its first character: on when that one is off, else off everywhere.
void toggleUnderline(AttributedText& text, int location, int length);
void toggleStrikethrough(AttributedText& text, int location, int length);

// List markers at index, in the body attributes and the paragraph style of the paragraph they
// go into. Return the inserted length.
int insertBulletPrefix(AttributedText& text, int index, double noteTextSize);
int insertNumberPrefix(AttributedText& text, int index, qint64 number, double noteTextSize);
// "☐ " as a new open checkbox: the box carries a new identity and state false, the space
// neither. Returns the new identity.
QString insertCheckbox(AttributedText& text, int index, double noteTextSize);

// Sets the first box with this identity to the state (its character "☑" or "☐" with it).
// Returns whether such a box was found.
bool setCheckboxState(AttributedText& text, const QString& checkboxID, bool done);

// The paragraphs the range touches, terminators included; empty for the empty last line.
ParagraphSpan paragraphRangeOf(const QString& text, int location, int length);

// One indent step (24 pt) in or out on every paragraph the range touches; outdent stops at 0.
// Paragraphs at different levels keep their difference. Return whether anything was in range.
bool indentParagraphs(AttributedText& text, int location, int length);
bool outdentParagraphs(AttributedText& text, int location, int length);

// Restyles every paragraph the range touches. Heading and subheading take the style font
// whatever the run had; body keeps italic everywhere and bold only on body-sized runs (so a
// heading turned back into body loses its bold, a bold word in a body paragraph keeps it).
void applyTextStyleToParagraphs(AttributedText& text, NoteTextStyle style, int location, int length,
                                double noteTextSize);

// The date in the locale's short date format. The inserted length is returned.
QString shortDateText(const QDate& date, const QLocale& locale);
int insertDate(AttributedText& text, int index, const QDate& date, const QLocale& locale, double noteTextSize);

} // namespace pellora
