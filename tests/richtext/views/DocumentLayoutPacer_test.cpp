// A large body below what the editor shows is laid out a slice per event-loop turn, never in
// the steps of up to 200,000 characters Qt takes on its own, and is laid out whole in the end.
#include "richtext/editing/BodyTextDocument.h"
#include "richtext/views/DocumentLayoutPacer.h"
#include "richtext/views/RichTextView.h"
#include "support/Deadline.h"
#include "support/EventLoop.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <ostream>

using namespace pellora;

namespace {

// About 900,000 characters in 9,000 paragraphs: Qt's own steps reach their full size on it.
BodyTextDocument* largeDocument()
{
    auto* document = new BodyTextDocument;
    QTextCursor cursor(document);
    const QString paragraph = QStringLiteral("Line %1 of a long body, with words enough to wrap once or twice in an "
                                             "editor of an ordinary width, so that layout has lines to make.");
    for (int i = 0; i < 9000; ++i) {
        if (i > 0)
            cursor.insertBlock();
        cursor.insertText(paragraph.arg(i));
    }
    return document;
}

// The characters of the blocks laid out so far, from the top.
int laidOutCharacters(const QTextDocument& document)
{
    int characters = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.layout() == nullptr || block.layout()->lineCount() == 0)
            break;
        characters += block.length();
    }
    return characters;
}

struct Turns {
    int laidOut = 0; // characters laid out from the top in the end
    int largest = 0; // the most one turn laid out
};

// One event-loop turn at a time, as the window lives through them, until `characters` from the
// top are laid out or the wait runs out.
Turns turnsUntilLaidOut(const QTextDocument& document, int characters)
{
    Turns turns;
    turns.laidOut = laidOutCharacters(document);
    const auto deadline = std::chrono::steady_clock::now() + test::waitLimit;
    while (turns.laidOut < characters && std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents();
        const int after = laidOutCharacters(document);
        turns.largest = std::max(turns.largest, after - turns.laidOut);
        turns.laidOut = after;
    }
    return turns;
}

struct Relayout {
    const char* name;
    std::function<void(RichTextView&)> start; // what makes the editor lay out its whole text anew
};

std::ostream& operator<<(std::ostream& out, const Relayout& relayout)
{
    return out << relayout.name;
}

class DocumentLayoutPacerTest : public testing::TestWithParam<Relayout> {};

TEST_P(DocumentLayoutPacerTest, NoTurnLaysOutMoreThanASliceAndAllIsLaidOutInTheEnd)
{
    RichTextView view;
    view.resize(700, 500);
    view.show();
    QApplication::processEvents();
    GetParam().start(view);
    const QTextDocument& document = *view.document();
    ASSERT_GT(document.characterCount(), 800'000);
    // One step of Qt's a turn, however quick the machine.
    auto* pacer = document.findChild<DocumentLayoutPacer*>();
    ASSERT_NE(pacer, nullptr);
    pacer->setBudget(std::chrono::microseconds(0));

    const Turns turns = turnsUntilLaidOut(document, document.characterCount());
    EXPECT_EQ(turns.laidOut, document.characterCount()) << "the text was never laid out to its end";
    // Qt's own steps grow to 200,000 characters; a slice stays far below.
    EXPECT_LT(turns.largest, 100'000);
    EXPECT_FALSE(pacer->isPacing());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentLayoutPacerTest,
    testing::Values(Relayout { "a_new_document", [](RichTextView& view) { view.adoptDocument(largeDocument()); } },
                    Relayout { "a_new_width",
                               [](RichTextView& view) {
                                   view.adoptDocument(largeDocument());
                                   // Laid out whole at the first width, then at another.
                                   (void)view.document()->documentLayout()->documentSize();
                                   view.resize(520, 500);
                               } }),
    [](const testing::TestParamInfo<Relayout>& described) { return std::string(described.param.name); });

} // namespace

namespace {

// A document the pacer was not made for: its last block is hidden, so it never gets lines and a
// slice there makes no headway. The pacer hands that run back to Qt, and still paces the next.
TEST(DocumentLayoutPacerHandsBack, ARunLeftToQtDoesNotLeaveTheNextRunsToQt)
{
    RichTextView view;
    view.resize(700, 500);
    view.show();
    QApplication::processEvents();
    BodyTextDocument* hiddenEnd = largeDocument();
    hiddenEnd->lastBlock().setVisible(false);
    hiddenEnd->markContentsDirty(0, hiddenEnd->characterCount());
    view.adoptDocument(hiddenEnd);
    const QTextDocument& document = *view.document();
    auto* pacer = document.findChild<DocumentLayoutPacer*>();
    ASSERT_NE(pacer, nullptr);
    pacer->setBudget(std::chrono::microseconds(0));
    const int shown = document.characterCount() - document.lastBlock().length();

    const Turns first = turnsUntilLaidOut(document, shown);
    ASSERT_EQ(first.laidOut, shown) << "the first run never reached the hidden block";
    ASSERT_EQ(document.lastBlock().layout()->lineCount(), 0) << "the hidden block was laid out after all";
    EXPECT_LT(first.largest, 100'000);
    // Its next slice finds the hidden block and hands the rest of the run to Qt.
    ASSERT_TRUE(test::processEventsUntil([pacer] { return !pacer->isPacing(); }));

    view.resize(520, 500); // a new width: the whole text is laid out anew
    const Turns second = turnsUntilLaidOut(document, shown);
    EXPECT_EQ(second.laidOut, shown) << "the second run never reached the hidden block";
    EXPECT_LT(second.largest, 100'000) << "the second run went in Qt's own steps";
    EXPECT_TRUE(test::processEventsUntil([pacer] { return !pacer->isPacing(); }));
}

} // namespace
