/*
 * Shows rich text in a read-only display and checks its height, the check box clicks it reports
 * and the links it opens. The clicking tests first put the view on screen and run the event loop,
 * since a click is aimed with the caret rectangles of laid-out text. Results come from signals,
 * caught by a spy or by a recorder attached before the first click.
 */
#include "richtext/editing/BodyEditing.h"
#include "richtext/editing/BodyLinks.h"
#include "richtext/views/MacRichTextDisplayView.h"

#include "../LinkClickRecorder.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

using namespace pellora;

namespace {

// The display on screen (offscreen) with the text laid out.
void showText(MacRichTextDisplayView& view, const AttributedText& text, QSize size)
{
    view.resize(size);
    view.show();
    view.setAttributedString(text);
    // Without this the caret rectangles that clickCharacter reads could still be those of a view
    // not yet laid out.
    QApplication::processEvents();
}

// Aims halfway between the caret positions before and after the character. cursorRect answers in
// viewport coordinates, so the click goes to the viewport and not to the view.
void clickCharacter(MacRichTextDisplayView& view, int index)
{
    QTextCursor before(view.document());
    before.setPosition(index);
    QTextCursor after(view.document());
    after.setPosition(index + 1);
    const QRect a = view.cursorRect(before);
    const QRect b = view.cursorRect(after);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint((a.left() + b.left()) / 2, a.center().y()));
}

} // namespace

TEST(DisplayView, AnEmptyBodyIsEightHighAndTextGrowsWithItsLines)
{
    MacRichTextDisplayView view;
    view.setAttributedString(AttributedText());
    EXPECT_EQ(view.heightForWidth(300), 8);
    EXPECT_EQ(view.heightForWidth(0), -1);
    view.setAttributedString(AttributedText(QStringLiteral("one\ntwo\nthree"), bodyAttributes(15)));
    const int three = view.heightForWidth(300);
    // Three lines in size 15 on top of the empty height of 8 make 53; the height must exceed that,
    // as a line is taller than its font size.
    EXPECT_GT(three, 8 + 3 * 15);
    EXPECT_TRUE(view.isReadOnly());
}

TEST(DisplayView, BoxClicksReportTheNewStateAndChangeNothing)
{
    AttributedText text(QStringLiteral("x"), bodyAttributes(15));
    const QString id = insertCheckbox(text, 0, 15);
    TextAttributes stateless = bodyAttributes(15);
    stateless.checkboxID = QStringLiteral("NO-STATE");
    text.append(QStringLiteral("\n"), bodyAttributes(15));
    // The character is ticked but carries no state. The click still reports true, so the new state
    // comes from the attributes and not from the character.
    text.append(QStringLiteral("☑"), stateless);
    TextAttributes unnormalised = bodyAttributes(15);
    text.append(QStringLiteral("\n☐"), unnormalised);

    MacRichTextDisplayView view;
    showText(view, text, QSize(400, 200));
    QSignalSpy toggles(&view, &MacRichTextDisplayView::checkboxToggled);
    clickCharacter(view, 0);
    clickCharacter(view, 5); // a box with an identity but no state: becomes done
    clickCharacter(view, 7); // no identity: nothing
    clickCharacter(view, 2); // text
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(390, 190)); // below the text
    ASSERT_EQ(toggles.count(), 2);
    EXPECT_EQ(toggles.at(0).at(0).toString(), id);
    EXPECT_TRUE(toggles.at(0).at(1).toBool());
    EXPECT_EQ(toggles.at(1).at(0).toString(), QStringLiteral("NO-STATE"));
    EXPECT_TRUE(toggles.at(1).at(1).toBool());
    EXPECT_EQ(view.attributedString(), text);
}

TEST(DisplayView, AddressesInTextBecomeLinksAndOnlySafeLinksOpen)
{
    test::LinkClickRecorder clicks;

    TextAttributes note = bodyAttributes(15);
    note.link = QStringLiteral("pellora://note/N-7");
    TextAttributes file = bodyAttributes(15);
    file.link = QStringLiteral("file:///etc/passwd");
    // The address fills 4 to 22, Other 24 to 28 and secret 30 to 35. The address has no link
    // attribute: the view has to find it in the text.
    AttributedText text(QStringLiteral("see https://example.org "), bodyAttributes(15));
    text.append(QStringLiteral("Other"), note);
    text.append(QStringLiteral(" "), bodyAttributes(15));
    text.append(QStringLiteral("secret"), file);

    MacRichTextDisplayView view;
    clicks.watch(view);
    showText(view, text, QSize(500, 120));
    clickCharacter(view, 8);  // the address written as text
    clickCharacter(view, 26); // the note link
    clickCharacter(view, 32); // the file link

    EXPECT_EQ(clicks.opened, QStringList{QStringLiteral("https://example.org")});
    EXPECT_EQ(clicks.notes, QStringList{QStringLiteral("N-7")});
}
