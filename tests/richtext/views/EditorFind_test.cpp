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
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QThreadPool>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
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

// A search answers for the text it searched: an edit made before the answer is back (while the
// text is read for the first key, or while the search itself runs) drops it, and what is shown
// is the search of the text as it now is.
TEST_F(EditorFindTest, WhatWasFoundInAnOlderTextIsNeverShownAfterAnEdit)
{
    for (const bool textAlreadyRead : {false, true}) {
        SCOPED_TRACE(textAlreadyRead ? "a key searching the text read before" : "the first key, the text still read");
        editor->setAttributedText(AttributedText(
            QStringLiteral("Seeds first.\nThen more seeds, and a SEED tray.\nNothing else."), bodyAttributes(15)));
        editor->setSelectedRange(TextRange{20, 0});
        editor->textView()->setFocus();
        press(editor->textView(), Qt::Key_F, Qt::ControlModifier);
        bar().field()->clear();
        if (textAlreadyRead) {
            typeSearch(QStringLiteral("tomat"));
            ASSERT_EQ(status(), QStringLiteral("Not found"));
        }
        QStringList shown;
        const QMetaObject::Connection watching =
            QObject::connect(editor->find(), &EditorFind::matchesShown, [&] { shown << status(); });
        // The key starts the search and the note changes before its answer can come back.
        QTest::keyClicks(bar().field(), textAlreadyRead ? QStringLiteral("o") : QStringLiteral("tomato"));
        QTextCursor end(editor->textView()->document());
        end.movePosition(QTextCursor::End);
        end.insertText(QStringLiteral(" Tomato."));
        ASSERT_TRUE(test::processEventsUntil([&] { return !shown.isEmpty() && !editor->find()->isSearching(); }, 10'000));
        EXPECT_EQ(shown, QStringList{QStringLiteral("1 of 1")});
        EXPECT_EQ(selection(), (TextRange{61, 6}));
        QObject::disconnect(watching);
        press(bar().field(), Qt::Key_Escape);
    }
}

// The matches are at the positions of the text as shown, also where the body the editor keeps
// counts otherwise: a CR LF between paragraphs is one position in the text, and an image the
// body cannot keep is one too (that text is read from the document itself).
TEST_F(EditorFindTest, MatchesAreWhereTheTextShowsThem)
{
    const QString crLfLines = QStringLiteral("One\r\nTwo seeds\r\nThree seeds and a tray.");
    const struct {
        const char* body;
        std::function<void(MacRichTextEditor&)> change;
        TextRange tray;
    } cases[] = {
        {"paragraphs ended by CR LF, as shown", [](MacRichTextEditor&) {}, TextRange{32, 4}},
        {"paragraphs ended by CR LF, edited", [](MacRichTextEditor& note) {
             QTextCursor start(note.textView()->document());
             start.insertText(QStringLiteral("Tomato. "));
         }, TextRange{40, 4}},
        {"an image the body cannot keep", [](MacRichTextEditor& note) {
             QTextImageFormat foreign;
             foreign.setName(QStringLiteral("elsewhere.png"));
             QTextCursor start(note.textView()->document());
             start.insertImage(foreign);
         }, TextRange{33, 4}},
    };
    for (const auto& body : cases) {
        SCOPED_TRACE(body.body);
        editor->setAttributedText(AttributedText(crLfLines, bodyAttributes(15)));
        body.change(*editor);
        editor->setSelectedRange(TextRange{0, 0});
        editor->textView()->setFocus();
        press(editor->textView(), Qt::Key_F, Qt::ControlModifier);
        bar().field()->clear();
        typeSearch(QStringLiteral("seeds"));
        EXPECT_EQ(status(), QStringLiteral("1 of 2"));
        bar().field()->clear();
        typeSearch(QStringLiteral("tray"));
        EXPECT_EQ(status(), QStringLiteral("1 of 1"));
        EXPECT_EQ(selection(), body.tray);
        EXPECT_EQ(editor->textView()->document()->toRawText().mid(int(body.tray.start), 4), QStringLiteral("tray"));
        press(bar().field(), Qt::Key_Escape);
    }
}

// Every match on screen is marked, also those scrolled into view after the search.
TEST_F(EditorFindTest, MatchesScrolledIntoViewAreMarked)
{
    QString lines;
    for (int line = 0; line < 300; ++line)
        lines += QStringLiteral("A seed on line %1\n").arg(line);
    editor->setAttributedText(AttributedText(lines, bodyAttributes(15)));
    editor->setSelectedRange(TextRange{0, 0});
    press(editor->textView(), Qt::Key_F, Qt::ControlModifier);
    typeSearch(QStringLiteral("seed"));
    ASSERT_EQ(status(), QStringLiteral("1 of 300"));
    const auto marked = [&](qsizetype start) {
        const QList<QTextEdit::ExtraSelection> marks = editor->textView()->extraSelections();
        return std::any_of(marks.begin(), marks.end(),
                           [&](const QTextEdit::ExtraSelection& mark) { return mark.cursor.selectionStart() == start; });
    };
    const qsizetype lastMatch = editor->find()->matches().ranges.back().start;
    EXPECT_TRUE(marked(editor->find()->matches().ranges.front().start));
    QScrollBar* scroll = editor->textView()->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    QApplication::processEvents();
    EXPECT_TRUE(marked(lastMatch));
}

// The bar closed, or the editor gone, while the text is read and searched on a worker: nothing
// comes back to them.
TEST_F(EditorFindTest, ClosingTheBarOrTheEditorWhileASearchRunsIsSafe)
{
    QString lines;
    for (int line = 0; line < 20'000; ++line)
        lines += QStringLiteral("Line %1 of a note long enough to keep a worker busy\n").arg(line);
    for (const bool editorGoes : {false, true}) {
        SCOPED_TRACE(editorGoes ? "the editor destroyed" : "the bar closed");
        editor->setAttributedText(AttributedText(lines, bodyAttributes(15)));
        editor->setSelectedRange(TextRange{0, 0});
        editor->textView()->setFocus();
        press(editor->textView(), Qt::Key_F, Qt::ControlModifier);
        QSignalSpy shown(editor->find(), &EditorFind::matchesShown);
        QTest::keyClicks(bar().field(), QStringLiteral("Line 19"));
        if (editorGoes) {
            delete editor;
            editor = nullptr;
        } else {
            press(bar().field(), Qt::Key_Escape);
        }
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30'000));
        for (int turn = 0; turn < 5; ++turn)
            QApplication::processEvents();
        if (editorGoes)
            break;
        EXPECT_EQ(shown.count(), 0);
        EXPECT_FALSE(editor->find()->isSearching());
        EXPECT_FALSE(bar().isVisible());
        EXPECT_EQ(status(), QString());
        EXPECT_TRUE(editor->textView()->extraSelections().isEmpty());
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
