// The note's title field past four lines: it stays four lines high, scrolls, and lays its text
// out beside the scroll bar, never under it.
#include "notes/views/NoteTitleField.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

using namespace pellora;

namespace {

// Builds a title of 407 characters from numbered words. Ten words of 10 characters and 27 of 11
// make 397, still under 400, so "Seedling37 " is added for 408, and trimming drops the last space.
// It holds no line break, so it stays a single text block.
QString longTitle()
{
    QString title;
    for (int word = 0; title.size() < 400; ++word)
        title += QStringLiteral("Seedling%1 ").arg(word);
    return title.trimmed();
}

} // namespace

// Puts a long title into a fresh field in eight ways, then runs one set of geometry checks on each
// result. The ways differ in when the text arrives relative to showing, resizing and laying out,
// because the height, the scroll bar and the wrap width depend on one another.
TEST(NoteTitleField, ATitleOverFourLinesScrollsBesideTheScrollBar)
{
    const struct {
        const char* how;
        std::function<void(NoteTitleField&)> enter;
        // Picks the side of window.show() on which enter runs. True means the text arrives while
        // the field has no final width yet.
        bool beforeShown = false;
    } ways[] = {
        {"shown in a field not laid out yet, as a note opens", [](NoteTitleField& field) {
             field.showTitle(longTitle());
         }, true},
        {"shown", [](NoteTitleField& field) { field.showTitle(longTitle()); }},
        {"shown wide, then narrowed", [](NoteTitleField& field) {
             // The text is set at 900 pixels and not touched again, so the narrowing to 360 alone
             // has to wrap it anew and bring up the scroll bar.
             field.window()->resize(900, 400);
             QApplication::processEvents();
             field.showTitle(longTitle().left(150));
             QApplication::processEvents();
             field.window()->resize(360, 400);
         }},
        {"shown before the field", [](NoteTitleField& field) {
             // Hides the whole window, so the field gets its text while it is not visible and
             // meets the result when the window comes back.
             field.window()->hide();
             field.showTitle(longTitle());
             field.window()->show();
         }},
        {"shown in place of a one-line title", [](NoteTitleField& field) {
             field.showTitle(QStringLiteral("Short"));
             // Lets the one-line state settle first. Without it both titles would be handled in
             // one round, and the step from one line to many would not be tested.
             QApplication::processEvents();
             field.showTitle(longTitle());
         }},
        {"shown in place of a one-line title while hidden", [](NoteTitleField& field) {
             field.showTitle(QStringLiteral("Short"));
             QApplication::processEvents();
             // Hides the field alone while its window stays shown, so the column lays itself out
             // without the field and takes it back afterwards.
             field.hide();
             field.showTitle(longTitle());
             field.show();
         }},
        {"typed at the end, the caret at the edge", [](NoteTitleField& field) {
             field.setFocus();
             field.showTitle(longTitle());
             // Letters without spaces lengthen one word by a small step each time, and events run
             // after each key so that each caret position is laid out before the next letter.
             for (int i = 0; i < 12; ++i) {
                 QTest::keyClicks(&field, QStringLiteral("W"));
                 QApplication::processEvents();
             }
         }},
        {"typed", [](NoteTitleField& field) {
             field.setFocus();
             // Typing word by word takes the field through its heights from one line upwards. Each
             // word gets its space back after the split, so the typed text ends with one space
             // more than longTitle().
             for (const QString& word : longTitle().split(u' ')) {
                 QTest::keyClicks(&field, word + u' ');
                 QApplication::processEvents();
             }
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        // A new window for each way keeps sizes and scroll positions from carrying over. It owns
        // the layout and the field, which go with it at the end of the round.
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* field = new NoteTitleField(&window);
        column->addWidget(field);
        // Takes the height left over in the window, so that a tall field is the result of its text
        // and not of the column filling 400 pixels.
        column->addStretch(1);
        window.resize(360, 400);
        const int oneLine = field->height(); // one line: the height it was made with
        if (way.beforeShown)
            way.enter(*field);
        window.show();
        QApplication::processEvents();
        if (!way.beforeShown)
            way.enter(*field);
        // A resize can post further layout events, so several rounds are run to let the geometry
        // settle before it is measured.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();

        QScrollBar* bar = field->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible()) << "a title over four lines scrolls";
        EXPECT_GT(bar->maximum(), 0);
        // Three times is the limit because a margin counts only once. With 20-pixel lines and 8
        // pixels of margin, one line is 28 high and four are 88: above 84, though below 112.
        EXPECT_GT(field->height(), 3 * oneLine) << "four lines are shown";
        QWidget* viewport = field->viewport();
        // Both rectangles are mapped into the field's coordinates, since the viewport and the bar
        // can have different parents and their own positions would not compare.
        const QRect textArea(viewport->mapTo(field, QPoint(0, 0)), viewport->size());
        const QRect barArea(bar->mapTo(field, QPoint(0, 0)), bar->size());
        EXPECT_FALSE(textArea.intersects(barArea)) << "the scroll bar lies over the text";
        // Lines wrap at the field's width: nothing is ever scrolled sideways, which would cut
        // the first letters of every line.
        EXPECT_EQ(field->horizontalScrollBar()->value(), 0) << "the text is scrolled sideways";
        // Every line, the first included, is laid out within the width the text is shown in.
        auto* layout = qobject_cast<QPlainTextDocumentLayout*>(field->document()->documentLayout());
        ASSERT_NE(layout, nullptr);
        for (QTextBlock block = field->document()->begin(); block.isValid(); block = block.next()) {
            layout->blockBoundingRect(block); // laid out if it was not
            const QTextLayout* lines = block.layout();
            // Also keeps the loop below from passing on a block without lines.
            ASSERT_GT(lines->lineCount(), 3);
            for (int line = 0; line < lines->lineCount(); ++line)
                EXPECT_LE(lines->lineAt(line).naturalTextWidth(), viewport->width()) << "line " << line;
        }
    }
}
