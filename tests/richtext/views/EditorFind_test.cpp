// The find bar over the note editor, driven with the keys a user presses.
#include "richtext/editing/BodyEditing.h"
#include "richtext/views/EditorFind.h"
#include "richtext/views/EditorFindBar.h"
#include "richtext/views/MacRichTextEditor.h"
#include "richtext/views/RichTextView.h"
#include "support/EventLoop.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace pellora {
namespace {

class EditorFindTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(640, 420);
        auto* layout = new QVBoxLayout(&window);
        editor = new MacRichTextEditor(&window);
        layout->addWidget(editor);
        // The window's own Ctrl+F, as the main window has one for its search field.
        windowFind = new QAction(&window);
        windowFind->setShortcut(QKeySequence::Find);
        window.addAction(windowFind);
        window.show();
        QApplication::setActiveWindow(&window);
        editor->setAttributedText(AttributedText(
            QStringLiteral("Seeds first.\nThen more seeds, and a SEED tray.\nNothing else."), bodyAttributes(15)));
        editor->setSelectedRange(TextRange{20, 0});
        editor->textView()->setFocus();
        QApplication::processEvents();
    }

    EditorFindBar& bar() { return *editor->findBar(); }
    QString status() { return bar().statusLabel()->text(); }
    TextRange selection() { return editor->selectedRange(); }

    void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(target, key, modifiers);
        QApplication::processEvents();
    }

    // Types into the find field and waits for the worker's answer.
    void typeSearch(const QString& text)
    {
        QSignalSpy shown(editor->find(), &EditorFind::matchesShown);
        QTest::keyClicks(bar().field(), text);
        ASSERT_TRUE(test::processEventsUntil([&] { return shown.count() > 0 && !editor->find()->isSearching(); }, 10'000));
    }

    QWidget window;
    MacRichTextEditor* editor = nullptr;
    QAction* windowFind = nullptr;
};

TEST_F(EditorFindTest, CtrlFInTheTextOpensTheBarAndEnterShiftEnterAndEscapeWalkTheMatches)
{
    QSignalSpy windowShortcut(windowFind, &QAction::triggered);
    EXPECT_FALSE(bar().isVisible());
    press(editor->textView(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(bar().isVisible());
    EXPECT_TRUE(bar().field()->hasFocus());
    EXPECT_EQ(windowShortcut.count(), 0); // the text's Ctrl+F, not the window's

    typeSearch(QStringLiteral("seed"));
    // The first match at or after the caret, found ignoring case.
    EXPECT_EQ(status(), QStringLiteral("2 of 3"));
    EXPECT_EQ(selection(), (TextRange{23, 4}));
    EXPECT_EQ(editor->textView()->extraSelections().size(), 3);

    press(bar().field(), Qt::Key_Return);
    EXPECT_EQ(status(), QStringLiteral("3 of 3"));
    EXPECT_EQ(selection(), (TextRange{36, 4}));
    press(bar().field(), Qt::Key_Enter); // the keypad's Enter too, wrapping to the first
    EXPECT_EQ(status(), QStringLiteral("1 of 3"));
    EXPECT_EQ(selection(), (TextRange{0, 4}));
    press(bar().field(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(status(), QStringLiteral("3 of 3"));
    EXPECT_TRUE(bar().field()->hasFocus());

    press(bar().field(), Qt::Key_Escape);
    EXPECT_FALSE(bar().isVisible());
    EXPECT_TRUE(editor->textView()->hasFocus());
    EXPECT_EQ(selection(), (TextRange{36, 4})); // the match found stays selected
    EXPECT_TRUE(editor->textView()->extraSelections().isEmpty());
    EXPECT_EQ(editor->attributedText().string().size(), 60); // nothing typed into the note
}

TEST_F(EditorFindTest, TheWindowKeepsItsCtrlFOutsideTheText)
{
    QSignalSpy windowShortcut(windowFind, &QAction::triggered);
    auto* elsewhere = new QLineEdit(&window);
    window.layout()->addWidget(elsewhere);
    elsewhere->show();
    elsewhere->setFocus();
    QApplication::processEvents();
    press(elsewhere, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(windowShortcut.count(), 1);
    EXPECT_FALSE(bar().isVisible());
}

TEST_F(EditorFindTest, NothingFoundSaysSoAndEditsSearchAgain)
{
    press(editor->textView(), Qt::Key_F, Qt::ControlModifier);
    typeSearch(QStringLiteral("tomato"));
    EXPECT_EQ(status(), QStringLiteral("Not found"));
    EXPECT_EQ(selection(), (TextRange{20, 0}));
    press(bar().field(), Qt::Key_Return); // nothing to go to
    EXPECT_EQ(selection(), (TextRange{20, 0}));

    // A match typed into the note while the bar is open is found a moment later.
    QSignalSpy shown(editor->find(), &EditorFind::matchesShown);
    QTextCursor end(editor->textView()->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral(" Tomato."));
    ASSERT_TRUE(test::processEventsUntil([&] { return shown.count() > 0; }, 10'000));
    EXPECT_EQ(status(), QStringLiteral("1 of 1"));
    EXPECT_EQ(selection(), (TextRange{61, 6}));

    // Emptying the field takes the marks away.
    bar().field()->clear();
    QApplication::processEvents();
    EXPECT_EQ(status(), QString());
    EXPECT_TRUE(editor->textView()->extraSelections().isEmpty());
}

// The field's keys search a copy of the text kept while the note is unchanged: every way the
// note changes under an open bar (or a closed one) is searched anew.
TEST_F(EditorFindTest, EachChangeOfTheNoteIsSearchedAgainEvenBetweenTwoKeysInTheField)
{
    const struct {
        const char* how;
        std::function<void(MacRichTextEditor&)> change;
        bool closeFirst = false;
    } changes[] = {
        {"typed into the note", [](MacRichTextEditor& note) {
             QTextCursor end(note.textView()->document());
             end.movePosition(QTextCursor::End);
             end.insertText(QStringLiteral(" Tomato."));
         }},
        {"a new body shown", [](MacRichTextEditor& note) {
             note.setAttributedText(AttributedText(QStringLiteral("Only a tomato here."), bodyAttributes(15)));
         }},
        {"typed while the bar was closed", [](MacRichTextEditor& note) {
             QTextCursor start(note.textView()->document());
             start.insertText(QStringLiteral("Tomato. "));
         }, true},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.how);
        editor->setAttributedText(AttributedText(
            QStringLiteral("Seeds first.\nThen more seeds, and a SEED tray.\nNothing else."), bodyAttributes(15)));
        editor->textView()->setFocus();
        QApplication::processEvents();
        press(editor->textView(), Qt::Key_F, Qt::ControlModifier);
        bar().field()->clear();
        typeSearch(QStringLiteral("tomat"));
        ASSERT_EQ(status(), QStringLiteral("Not found"));
        if (change.closeFirst)
            press(bar().field(), Qt::Key_Escape);
        change.change(*editor);
        if (change.closeFirst) {
            press(editor->textView(), Qt::Key_F, Qt::ControlModifier);
            bar().field()->end(false);
        }
        // The next key in the field comes before the search that follows an edit.
        typeSearch(QStringLiteral("o"));
        EXPECT_EQ(status(), QStringLiteral("1 of 1"));
        press(bar().field(), Qt::Key_Escape);
    }
}

TEST_F(EditorFindTest, ASelectedWordBecomesTheSearchAndAPassageDoesNot)
{
    editor->setSelectedRange(TextRange{18, 4});
    press(editor->textView(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(bar().searchText(), QStringLiteral("more"));
    press(bar().field(), Qt::Key_Escape);

    editor->setSelectedRange(TextRange{5, 20}); // over a line break
    press(editor->textView(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(bar().searchText(), QStringLiteral("more"));
    EXPECT_TRUE(bar().field()->hasSelectedText()); // typing replaces it
}

} // namespace
} // namespace pellora
