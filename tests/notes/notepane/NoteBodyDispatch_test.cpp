/*
 * Checks how toolbar actions, note links and assistant answers turn a body and a selection into a
 * new body. dispatchFormattingAction() returns an outcome whose kind tells the caller what to do:
 * replace the body, change the typing style, extend the title, choose a photo, undo or redo. The
 * link and assistant helpers return the finished text. The input body is passed as const and the
 * change is read from the result, so one body can serve many cases.
 */
#include "notes/NoteBodyDispatch.h"
#include "richtext/editing/BodyEditing.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

// A fixed day and locale make the inserted date text the same on any machine.
const QDate today(2026, 3, 4);
const QLocale locale(QLocale::English, QLocale::UnitedStates);

AttributedText plain(const QString& text)
{
    return AttributedText(text, bodyAttributes(15));
}

FormattingOutcome dispatch(const AttributedText& body, TextRange selection, FormattingAction action,
                           std::optional<EditField> focus = EditField::body)
{
    return dispatchFormattingAction(body, selection, action, focus, today, locale, 15);
}

TEST(FormattingDispatch, EveryToolbarActionThroughTheTable)
{
    using Kind = FormattingOutcome::Kind;
    // Offsets used below: the first line takes 0 to 7 and its line break 8, so the second line
    // starts at 9. {9, 4} selects "four", 11 is a caret inside that word and 13 one right behind
    // it.
    const AttributedText body = plain(QStringLiteral("3. three\nfour words"));
    const QString date = shortDateText(today, locale);
    struct Case {
        FormattingAction action;
        TextRange selection;
        std::optional<EditField> focus;
        Kind kind;
        QString text;                     // the body afterwards (replaceBody)
        // For a replaced body, nullopt means that the outcome must carry no selection of its own;
        // for other kinds this field isn't compared.
        std::optional<TextRange> caret;   // where the caret goes
    };
    // List markers go in at the line's start and push the caret along: 11 becomes 13 after the two
    // characters of a bullet or checkbox, and 14 after "4. ", whose number continues from the "3."
    // above. Styles and indents leave the characters as they were, so they expect the same string.
    const Case cases[] = {
        {FormattingAction::bold, {9, 4}, EditField::body, Kind::replaceBody, body.string(), std::nullopt},
        {FormattingAction::italic, {9, 4}, EditField::body, Kind::replaceBody, body.string(), std::nullopt},
        {FormattingAction::underline, {9, 4}, EditField::body, Kind::replaceBody, body.string(), std::nullopt},
        {FormattingAction::strikethrough, {9, 4}, EditField::body, Kind::replaceBody, body.string(), std::nullopt},
        {FormattingAction::bold, {11, 0}, EditField::body, Kind::typingStyle, {}, std::nullopt},
        {FormattingAction::bulletList, {11, 0}, EditField::body, Kind::replaceBody,
         QStringLiteral("3. three\n• four words"), TextRange{13, 0}},
        {FormattingAction::numberedList, {11, 0}, EditField::body, Kind::replaceBody,
         QStringLiteral("3. three\n4. four words"), TextRange{14, 0}},
        {FormattingAction::checkboxList, {11, 0}, EditField::body, Kind::replaceBody,
         QStringLiteral("3. three\n☐ four words"), TextRange{13, 0}},
        {FormattingAction::indent, {11, 0}, EditField::body, Kind::replaceBody, body.string(), std::nullopt},
        {FormattingAction::outdent, {11, 0}, EditField::body, Kind::replaceBody, body.string(), std::nullopt},
        {FormattingAction::insertDate, {13, 0}, EditField::body, Kind::replaceBody,
         QStringLiteral("3. three\nfour") + date + QStringLiteral(" words"), TextRange{13 + int(date.size()), 0}},
        {FormattingAction::insertDate, {13, 0}, EditField::title, Kind::appendToTitle, {}, std::nullopt},
        {FormattingAction::insertPhoto, {13, 0}, EditField::body, Kind::choosePhoto, {}, std::nullopt},
        {FormattingAction::undo, {13, 0}, EditField::body, Kind::undo, {}, std::nullopt},
        {FormattingAction::redo, {13, 0}, std::nullopt, Kind::redo, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(title(c.action).toStdString() + (c.focus == EditField::title ? " in the title" : ""));
        const FormattingOutcome outcome = dispatch(body, c.selection, c.action, c.focus);
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.action, c.action);
        if (c.kind == Kind::replaceBody) {
            EXPECT_EQ(outcome.body.string(), c.text);
            EXPECT_EQ(outcome.selection, c.caret);
        }
        // With the title focused, the date comes back as a suffix for the caller to append, and
        // the body plays no part.
        if (c.kind == Kind::appendToTitle) {
            EXPECT_EQ(outcome.titleSuffix, date);
        }
    }
}

TEST(FormattingDispatch, StylesAndIndentsChangeTheAttributes)
{
    const AttributedText body = plain(QStringLiteral("four words"));
    // The selection covers offsets 0 to 3, so offset 5, in "words", must stay regular.
    const FormattingOutcome bold = dispatch(body, {0, 4}, FormattingAction::bold);
    EXPECT_TRUE(bold.body.attributesAt(0).font->bold);
    EXPECT_FALSE(bold.body.attributesAt(5).font->bold);
    EXPECT_EQ(dispatch(body, {0, 4}, FormattingAction::underline).body.attributesAt(0).underlineStyle, 1);
    // The caret is at 2 without a selection, yet the indent shows at offset 0: it applies to the
    // paragraph. The outdent starts from the indented body and has to bring 24 back to 0.
    const FormattingOutcome indented = dispatch(body, {2, 0}, FormattingAction::indent);
    EXPECT_EQ(indented.body.attributesAt(0).paragraph.headIndent, 24.0);
    EXPECT_EQ(dispatch(indented.body, {2, 0}, FormattingAction::outdent).body.attributesAt(0).paragraph.headIndent, 0.0);
}

TEST(FormattingDispatch, ATextStyleOnAnEmptyLineLeavesTheBody)
{
    const AttributedText body = plain(QStringLiteral("words\n"));
    // Offset 6 lies behind the final line break, where there is no character to carry a font, so
    // the result is nullopt. A caret inside "words" styles its whole line.
    EXPECT_FALSE(dispatchTextStyle(body, {6, 0}, NoteTextStyle::heading, 15).has_value());
    const std::optional<AttributedText> styled = dispatchTextStyle(body, {2, 0}, NoteTextStyle::subheading, 15);
    ASSERT_TRUE(styled.has_value());
    EXPECT_EQ(styled->attributesAt(0).font, fontForTextStyle(NoteTextStyle::subheading, 15));
}

TEST(NoteLinkInsertion, SpacesAroundTheLink)
{
    TextAttributes linkAttributes = bodyAttributes(15);
    linkAttributes.link = QStringLiteral("pellora://note/abc");
    const AttributedText link(QStringLiteral("Target"), linkAttributes);
    struct Case {
        const char* name;
        QString body;
        TextRange selection;
        QString expected;
        int caret;
    };
    // A space always follows the link, and one goes before it unless the link is at the start or
    // after a space or line break. After a letter that gives 5 + 1 + 6 + 1 = 13 for the caret. A
    // selected word is replaced while the space behind it stays, hence two spaces before "now". A
    // range past the end is pulled back to it: {40, 3} in "ab" acts at 2, and the caret lands at
    // 10.
    const Case cases[] = {
        {"at the start", QStringLiteral("words"), {0, 0}, QStringLiteral("Target words"), 7},
        {"after a letter", QStringLiteral("words"), {5, 0}, QStringLiteral("words Target "), 13},
        {"after a space", QStringLiteral("see "), {4, 0}, QStringLiteral("see Target "), 11},
        {"after a line break", QStringLiteral("see\n"), {4, 0}, QStringLiteral("see\nTarget "), 11},
        {"over a selected word", QStringLiteral("see this now"), {4, 4}, QStringLiteral("see Target  now"), 11},
        {"past the end", QStringLiteral("ab"), {40, 3}, QStringLiteral("ab Target "), 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BodyWithSelection result = insertNoteLinkAt(plain(c.body), c.selection, link, 15);
        EXPECT_EQ(result.body.string(), c.expected);
        EXPECT_EQ(result.selection, (TextRange{c.caret, 0}));
        const int at = int(c.expected.indexOf(QStringLiteral("Target")));
        EXPECT_EQ(result.body.attributesAt(at).link, linkAttributes.link);
        // Six characters on is the space after "Target", which must not belong to the link.
        EXPECT_TRUE(result.body.attributesAt(at + 6).link.isEmpty());
    }
}

TEST(AssistantResult, AnswersGoUnderTheirHeading)
{
    const TextFont heading = fontForTextStyle(NoteTextStyle::subheading, 15);
    const AttributedText summary =
        appendAssistantResult(plain(QStringLiteral("notes")), QStringLiteral("Short."), NoteAssistantAction::summarise, 15);
    EXPECT_EQ(summary.string(), QStringLiteral("notes\n\nSummary\nShort."));
    // "notes" and two line breaks take 7 characters, so the heading starts at 7; "Summary" and its
    // line break take 8 more, so the answer starts at 15.
    EXPECT_EQ(summary.attributesAt(7).font, heading);
    EXPECT_EQ(summary.attributesAt(15).font, fontForTextStyle(NoteTextStyle::body, 15));

    // A body that already ends in a line break gets one more instead of two, so a single blank
    // line separates the heading either way. An empty body gets none.
    EXPECT_EQ(appendAssistantResult(plain(QStringLiteral("notes\n")), QStringLiteral("Better."), NoteAssistantAction::tidy, 15)
                  .string(),
              QStringLiteral("notes\n\nTidied version\nBetter."));
    EXPECT_EQ(appendAssistantResult(AttributedText(), QStringLiteral("Short."), NoteAssistantAction::summarise, 15).string(),
              QStringLiteral("Summary\nShort."));
}

TEST(AssistantResult, ActionItemsBecomeOpenCheckboxesWithTheirOwnIds)
{
    const AttributedText text = appendAssistantResult(plain(QStringLiteral("notes")),
                                                      QStringLiteral("- Call Ana\n- Book room"),
                                                      NoteAssistantAction::actionItems, 15);
    // Each "- " becomes a checkbox, and every item ends in a line break, the last one too.
    EXPECT_EQ(text.string(), QStringLiteral("notes\n\nAction items\n☐ Call Ana\n☐ Book room\n"));
    const int first = int(text.string().indexOf(u'☐'));
    const int second = int(text.string().lastIndexOf(u'☐'));
    const TextAttributes& a = text.attributesAt(first);
    const TextAttributes& b = text.attributesAt(second);
    EXPECT_FALSE(a.checkboxID.isEmpty());
    EXPECT_FALSE(b.checkboxID.isEmpty());
    // Shared ids would make the two boxes indistinguishable.
    EXPECT_NE(a.checkboxID, b.checkboxID);
    EXPECT_EQ(a.checkboxState, false);

    // An answer without dashes stays plain text under the heading, with no checkbox and no added
    // line break.
    const QString none = QStringLiteral("No action items were found in this note.");
    EXPECT_EQ(appendAssistantResult(AttributedText(), none, NoteAssistantAction::actionItems, 15).string(),
              QStringLiteral("Action items\n") + none);
}

} // namespace
} // namespace pellora
