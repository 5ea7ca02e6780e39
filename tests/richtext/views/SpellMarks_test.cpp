// Spelling in the note editor with a small dictionary: what is marked, when, and what the
// context menu offers.
#include "richtext/editing/BodyEditing.h"
#include "richtext/spelling/SpellCheckService.h"
#include "richtext/views/MacRichTextEditor.h"
#include "richtext/views/RichTextView.h"
#include "richtext/views/SpellMarks.h"
#include "support/EventLoop.h"

#include "../FakeSpellChecker.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// The entries are lower case, yet the tests expect "Plant" and "Water" to pass, so capitals must
// not count as misspellings. "see" and "wordy" are left out and so are expected to be marked.
const QSet<QString> dictionary{QStringLiteral("plant"), QStringLiteral("the"),    QStringLiteral("seeds"),
                               QStringLiteral("in"),    QStringLiteral("spring"), QStringLiteral("water"),
                               QStringLiteral("them"),  QStringLiteral("daily"),  QStringLiteral("line")};

// Puts a real editor in a shown window, backed by a spelling service with a fake checker. The
// service is declared before the window, so the window and the editor it owns are destroyed first
// and the service outlives them.
class SpellMarksTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the editor is made, so the editor finds the service in place from its
        // first text on.
        SpellCheckService::install(&service);
        window.resize(560, 320);
        auto* layout = new QVBoxLayout(&window);
        editor = new MacRichTextEditor(&window);
        layout->addWidget(editor);
        window.show();
        QApplication::setActiveWindow(&window);
        editor->textView()->setFocus();
        QApplication::processEvents();
    }

    // The service is a member and dies with the fixture, so the installed pointer is cleared
    // before it would dangle.
    void TearDown() override { SpellCheckService::install(nullptr); }

    void show(const QString& text)
    {
        editor->setAttributedText(AttributedText(text, bodyAttributes(15)));
        settle();
    }

    // Lets the pass over the screen and the worker's verdicts come and go.
    void settle()
    {
        // One round is not enough: running events can hand words to the service, and its verdicts
        // can need the event loop again before the marks are drawn. A timeout records a failure
        // and leaves only this method, not the test that called it.
        for (int round = 0; round < 3; ++round) {
            QApplication::processEvents();
            ASSERT_TRUE(test::processEventsUntil([&] { return !service.isChecking(); }, 10'000));
        }
    }

    // The underlined words of a paragraph, as drawn.
    QStringList marked(int paragraph)
    {
        // Reads the extra formats of the paragraph's layout, not the character formats of the
        // document. That is where marks can be drawn without becoming part of the text.
        const QTextBlock block = editor->textView()->document()->findBlockByNumber(paragraph);
        QStringList words;
        for (const QTextLayout::FormatRange& range : block.layout()->formats())
            if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                words << block.text().mid(range.start, range.length);
        return words;
    }

    // Only "sedes" has guesses; the other misspellings are found but come with none.
    SpellCheckService service{test::fakeCheckerFactory(dictionary, {{QStringLiteral("sedes"), {QStringLiteral("seeds"), QStringLiteral("sides")}}})};
    QWidget window;
    MacRichTextEditor* editor = nullptr;
};

TEST_F(SpellMarksTest, MisspeltWordsAreUnderlinedWithoutChangingTheBody)
{
    const QString text = QStringLiteral("Plant the sedes in sprng.\nWater them daily, see www.exampel.org");
    show(text);
    EXPECT_EQ(marked(0), (QStringList{QStringLiteral("sedes"), QStringLiteral("sprng")}));
    EXPECT_EQ(marked(1), (QStringList{QStringLiteral("see")})); // not the address
    EXPECT_EQ(editor->attributedText(), AttributedText(text, bodyAttributes(15)));
    // Drawing the marks must not leave an undo step, or the user's first undo would seem to do
    // nothing.
    EXPECT_FALSE(editor->textView()->document()->isUndoAvailable());
    // "Plant " takes positions 0 to 5 and "the " 6 to 9, so "sedes" covers 10 to 14. Position 12
    // falls inside it and gives start 10, length 5; position 2 is in "Plant", which is spelt
    // right.
    EXPECT_EQ(editor->spelling()->misspeltWordAt(12), (TextRange{10, 5}));
    EXPECT_EQ(editor->spelling()->misspeltWordAt(2), std::nullopt);
}

TEST_F(SpellMarksTest, AWordIsMarkedOnlyOnceItEnds)
{
    show(QStringLiteral("Plant"));
    // An empty selection at 5 puts the caret right after "Plant", so the typing goes on from
    // there.
    editor->setSelectedRange(TextRange{5, 0});
    QTest::keyClicks(editor->textView(), QStringLiteral(" sprng"));
    settle();
    EXPECT_TRUE(marked(0).isEmpty()); // still being typed
    QTest::keyClick(editor->textView(), Qt::Key_Space);
    settle();
    EXPECT_EQ(marked(0), (QStringList{QStringLiteral("sprng")}));
    // Mended, the mark goes as soon as the word ends again.
    QTest::keyClick(editor->textView(), Qt::Key_Backspace);
    // With the space gone the caret is at 11, the end of "Plant sprng". Two steps left bring it to
    // 9, between "r" and "n", where the "i" makes "spring".
    QTest::keyClick(editor->textView(), Qt::Key_Left);
    QTest::keyClick(editor->textView(), Qt::Key_Left);
    QTest::keyClicks(editor->textView(), QStringLiteral("i"));
    QTest::keyClick(editor->textView(), Qt::Key_End);
    settle();
    EXPECT_EQ(editor->attributedText().string(), QStringLiteral("Plant spring"));
    EXPECT_TRUE(marked(0).isEmpty());
    // Return ends a word too.
    QTest::keyClicks(editor->textView(), QStringLiteral(" watr"));
    QTest::keyClick(editor->textView(), Qt::Key_Return);
    settle();
    // Return moved the caret on to a new paragraph, and "watr" stays in paragraph 0, so that is
    // the one to look at.
    EXPECT_EQ(marked(0), (QStringList{QStringLiteral("watr")}));
}

TEST_F(SpellMarksTest, TheMenuOffersTheGuessesAndAGuessReplacesTheWordAsOneUndo)
{
    show(QStringLiteral("Plant the sedes."));
    QMenu menu;
    menu.addAction(QStringLiteral("Copy"));
    // The spy is set up before the menu is asked for, so the signal is counted even if it comes
    // during the call.
    QSignalSpy shown(editor->spelling(), &SpellMarks::suggestionsShown);
    editor->spelling()->addToContextMenu(menu, 12);
    // The guesses may come after addToContextMenu has returned; reading the items before the
    // signal could find the menu without them.
    ASSERT_TRUE(test::processEventsUntil([&] { return shown.count() > 0; }, 10'000));
    QStringList items;
    for (QAction* action : menu.actions())
        items << (action->isSeparator() ? QStringLiteral("—") : action->text());
    // The spelling items go in front of what the menu already held, with a separator between, so
    // "Copy" ends up last.
    EXPECT_EQ(items, (QStringList{QStringLiteral("seeds"), QStringLiteral("sides"), QStringLiteral("Ignore Spelling"),
                                  QStringLiteral("Add to Dictionary"), QStringLiteral("—"), QStringLiteral("Copy")}));
    menu.actions().at(0)->trigger();
    EXPECT_EQ(editor->attributedText().string(), QStringLiteral("Plant the seeds."));
    // A single undo has to bring the old word back, so taking out "sedes" and putting in "seeds"
    // must be one step.
    editor->undo();
    EXPECT_EQ(editor->attributedText().string(), QStringLiteral("Plant the sedes."));

    // Over a word spelt right there is nothing to add.
    QMenu plain;
    editor->spelling()->addToContextMenu(plain, 2);
    EXPECT_TRUE(plain.actions().isEmpty());
}

TEST_F(SpellMarksTest, IgnoreSpellingTakesTheMarkAway)
{
    show(QStringLiteral("Plant sprng"));
    ASSERT_EQ(marked(0), (QStringList{QStringLiteral("sprng")}));
    QMenu menu;
    // Position 8 lies inside "sprng", which covers 6 to 10. Nothing is waited for here, so "Ignore
    // Spelling" has to be in the menu as soon as the call returns; otherwise the loop triggers
    // nothing and the mark stays.
    editor->spelling()->addToContextMenu(menu, 8);
    for (QAction* action : menu.actions())
        if (action->text() == QStringLiteral("Ignore Spelling"))
            action->trigger();
    settle();
    EXPECT_TRUE(marked(0).isEmpty());
}

TEST_F(SpellMarksTest, ALongNoteIsCheckedAScreenfulAtATime)
{
    QStringList lines;
    for (int i = 0; i < 5000; ++i)
        lines << QStringLiteral("plant the sedes in wordy line %1").arg(i);
    show(lines.join(u'\n'));
    // The long note is laid out a part at a time; the words on screen are marked once they are.
    const QStringList expected{QStringLiteral("sedes"), QStringLiteral("wordy")};
    ASSERT_TRUE(test::processEventsUntil([&] { return marked(0) == expected; }, 10'000));
    // The count runs on through the whole test, so it is also the base for the check after the
    // scroll.
    const qsizetype read = editor->spelling()->paragraphsRead();
    EXPECT_GT(read, 0);
    EXPECT_LT(read, 100);
    // Each line has six words and a number, so 200 words are about 33 lines' worth if every word
    // were sent anew, far from the 5000 lines of the note.
    EXPECT_LT(service.wordsChecked(), 200);
    EXPECT_TRUE(marked(4000).isEmpty()); // not looked at yet

    // Scrolled into view, the paragraphs there are checked.
    QTextCursor far(editor->textView()->document()->findBlockByNumber(4000));
    editor->textView()->setTextCursor(far);
    editor->textView()->ensureCursorVisible();
    ASSERT_TRUE(test::processEventsUntil([&] { return marked(4000) == expected; }, 10'000));
    // The total still includes the first screen. Staying below 200 shows that the jump to
    // paragraph 4000 did not read the thousands in between.
    EXPECT_LT(editor->spelling()->paragraphsRead(), 200);
}

} // namespace
} // namespace pellora
