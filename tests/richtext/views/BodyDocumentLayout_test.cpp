// The editor's document layout places a body's paragraphs where Qt's own layout does, answers
// hits and caret places as it does, lays out only what an edit changed however much text follows,
// and corrects its estimated heights as the rest is laid out without moving what is shown.
#include "richtext/BodyConventions.h"
#include "richtext/editing/BodyTextDocument.h"
#include "richtext/editing/DocumentBridge.h"
#include "richtext/editing/BlockHeights.h"
#include "richtext/editing/BodyDocumentLayout.h"
#include "richtext/views/BodyLayoutFiller.h"
#include "richtext/views/RichTextView.h"
#include "support/EventLoop.h"
#include "support/ImageBytes.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <random>

using namespace pellora;

namespace {

TEST(BlockHeights, TopsAndHitsAgreeWithPlainSumsThroughChanges)
{
    BlockHeights heights;
    std::vector<qint64> plain;
    std::mt19937 random(7);
    const auto check = [&] {
        ASSERT_EQ(heights.count(), int(plain.size()));
        qint64 sum = 0;
        for (int block = 0; block < int(plain.size()); ++block) {
            ASSERT_EQ(heights.top(block), sum) << "block " << block;
            if (plain[std::size_t(block)] > 0) {
                EXPECT_EQ(heights.blockAt(sum), block);
                EXPECT_EQ(heights.blockAt(sum + plain[std::size_t(block)] - 1), block);
            }
            sum += plain[std::size_t(block)];
        }
        EXPECT_EQ(heights.total(), sum);
        if (!plain.empty()) {
            EXPECT_EQ(heights.blockAt(-5), 0);
            EXPECT_EQ(heights.blockAt(sum + 100), int(plain.size()) - 1);
        }
    };
    heights.reset(37, 10);
    plain.assign(37, 10);
    check();
    for (int round = 0; round < 200; ++round) {
        const int count = int(plain.size());
        const int from = count > 0 ? int(random() % std::uint32_t(count)) : 0;
        switch (random() % 3) {
        case 0:
            if (count > 0) {
                const qint64 height = qint64(random() % 50); // zero heights too
                heights.set(from, height);
                plain[std::size_t(from)] = height;
            }
            break;
        default: {
            const int removed = int(random() % std::uint32_t(std::min(count - from, 4) + 1));
            const int added = int(random() % 4);
            const qint64 height = 1 + qint64(random() % 30);
            heights.replace(from, removed, added, height);
            plain.erase(plain.begin() + from, plain.begin() + from + removed);
            plain.insert(plain.begin() + from, std::size_t(added), height);
        }
        }
        check();
    }
    heights.reset(0, 10);
    EXPECT_EQ(heights.blockAt(0), -1);
}

// A body with what a note's paragraphs hold: margins before and after, first-line and head
// indents, every alignment, each kind of line spacing, tab stops, an image, a checkbox, fonts of
// several sizes, empty paragraphs and paragraphs long enough to wrap.
AttributedText variedBody()
{
    const QString words = QStringLiteral("A paragraph long enough to wrap over several lines of an ordinary editor, "
                                         "with a caf\u00E9 and a word or two in bold, to see where its lines go. ");
    AttributedText text;
    TextAttributes plain;
    plain.font = TextFont::system(15);
    TextAttributes bold = plain;
    bold.font = TextFont::system(22, true);
    const auto paragraph = [&](ParagraphStyle style, const QString& content, const TextAttributes& base) {
        TextAttributes attributes = base;
        attributes.paragraph = style;
        text.append(content + u'\n', attributes);
    };
    paragraph({}, QStringLiteral("Heading"), bold);
    paragraph({}, words, plain);
    paragraph({24, 40, {}, TextAlignment::natural, 6, 10, {}, {}}, words + words, plain);
    paragraph({}, QString(), plain);
    paragraph({0, 0, {}, TextAlignment::center, 0, 0, LineSpacing{1.5, 0, 0, 0}, {}}, words, plain);
    paragraph({0, 0, {}, TextAlignment::right, 12, 4, LineSpacing{0, 18, 18, 0}, {}}, words, plain);
    paragraph({0, 0, {}, TextAlignment::justified, 0, 0, LineSpacing{0, 30, 0, 0}, {}}, words, plain);
    paragraph({0, 0, {}, TextAlignment::natural, 0, 0, LineSpacing{0, 0, 0, 4}, {}}, words, plain);
    paragraph({10, 10, {}, TextAlignment::natural, 0, 0, {}, {TabStop{60, TabAlignment::left}, TabStop{200, TabAlignment::right}}},
              QStringLiteral("a\tleft\tright"), plain);
    TextAttributes box = plain;
    box.checkboxID = QStringLiteral("box-1");
    box.checkboxState = false;
    text.append(QString(QChar(kOpenCheckboxCharacter)), box);
    text.append(QStringLiteral(" a task\n"), plain);
    TextAttributes picture = plain;
    QImage image(120, 80, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    picture.attachment = TextAttachment{QStringLiteral("image.png"), test::encodedImage(image), 120, 80};
    text.append(QStringLiteral("Before "), plain);
    text.append(QString(QChar(kAttachmentCharacter)), picture);
    text.append(QStringLiteral(" after\n"), plain);
    text.append(QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD, right to left\n"), plain);
    text.append(QStringLiteral("https://example.com/").append(QString(u'x').repeated(300)) + u'\n', plain);
    text.append(QStringLiteral("The end"), plain);
    return text;
}

// The same body in two documents of the editor's width and margins: one laid out by Qt, one by
// the editor's layout.
struct TwoLayouts {
    explicit TwoLayouts(const AttributedText& body, qreal width = 480)
    {
        for (BodyTextDocument* document : {&qts, &ours}) {
            document->setDefaultFont(QFont(QStringLiteral("Sans Serif"), 12));
            // As the editor sets it: a word wider than a line is broken anywhere.
            QTextOption option = document->defaultTextOption();
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            document->setDefaultTextOption(option);
            writeBody(*document, body);
            RichTextView::applyTextInset(*document);
        }
        ours.setDocumentLayout(new BodyDocumentLayout(&ours));
        qts.setPageSize(QSizeF(width, -1));
        ours.setPageSize(QSizeF(width, -1));
    }
    BodyDocumentLayout& layout() { return *static_cast<BodyDocumentLayout*>(ours.documentLayout()); }

    BodyTextDocument qts;
    BodyTextDocument ours;
};

void expectNear(const QRectF& actual, const QRectF& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 0.02) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 0.02) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 0.02) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 0.02) << what;
}

TEST(BodyDocumentLayout, PlacesBlocksLinesAndImagesAsQtsLayoutDoes)
{
    for (const qreal width : {480.0, 260.0}) {
        TwoLayouts two(variedBody(), width);
        const QSizeF expectedSize = two.qts.documentLayout()->documentSize();
        const QSizeF size = two.ours.documentLayout()->documentSize();
        EXPECT_NEAR(size.height(), expectedSize.height(), 0.02) << "width " << width;
        EXPECT_NEAR(size.width(), expectedSize.width(), 0.02) << "width " << width;
        ASSERT_EQ(two.ours.blockCount(), two.qts.blockCount());
        for (QTextBlock theirs = two.qts.begin(), mine = two.ours.begin(); theirs.isValid();
             theirs = theirs.next(), mine = mine.next()) {
            const std::string what = "block " + std::to_string(theirs.blockNumber()) + " at width " + std::to_string(int(width));
            expectNear(two.ours.documentLayout()->blockBoundingRect(mine),
                       two.qts.documentLayout()->blockBoundingRect(theirs), what);
            ASSERT_EQ(mine.layout()->lineCount(), theirs.layout()->lineCount()) << what;
            for (int index = 0; index < theirs.layout()->lineCount(); ++index) {
                expectNear(mine.layout()->lineAt(index).rect(), theirs.layout()->lineAt(index).rect(),
                           what + ", line " + std::to_string(index));
                EXPECT_EQ(mine.layout()->lineAt(index).textStart(), theirs.layout()->lineAt(index).textStart()) << what;
            }
        }
    }
}

TEST(BodyDocumentLayout, HitsTheCharacterQtsLayoutHits)
{
    TwoLayouts two(variedBody());
    const QSizeF size = two.qts.documentLayout()->documentSize();
    (void)two.ours.documentLayout()->documentSize();
    int compared = 0;
    for (qreal y = -10; y < size.height() + 20; y += 7) {
        for (qreal x = -5; x < size.width() + 10; x += 23) {
            for (const Qt::HitTestAccuracy accuracy : {Qt::FuzzyHit, Qt::ExactHit}) {
                EXPECT_EQ(two.ours.documentLayout()->hitTest(QPointF(x, y), accuracy),
                          two.qts.documentLayout()->hitTest(QPointF(x, y), accuracy))
                    << "at " << x << ", " << y << (accuracy == Qt::ExactHit ? " exact" : " fuzzy");
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 1000);
}

// Short lines, more than the layout lays out at once.
BodyTextDocument* shortLines(int count, const QString& long_ = QString(), int longFrom = -1)
{
    auto* document = new BodyTextDocument;
    QTextCursor cursor(document);
    QString text;
    for (int line = 0; line < count; ++line) {
        if (line > 0)
            text += u'\n';
        text += longFrom >= 0 && line >= longFrom ? long_ : QStringLiteral("Line %1 of a long note").arg(line);
    }
    cursor.insertText(text);
    return document;
}

class LargeBodyInTheEditor : public testing::Test {
protected:
    void SetUp() override
    {
        view.resize(600, 400);
        view.show();
        QApplication::processEvents();
    }
    void adopt(BodyTextDocument* document)
    {
        view.adoptDocument(document);
        layout = qobject_cast<BodyDocumentLayout*>(view.document()->documentLayout());
        ASSERT_NE(layout, nullptr);
        filler = layout->findChild<BodyLayoutFiller*>();
        ASSERT_NE(filler, nullptr);
        QApplication::processEvents();
    }
    void fill() { ASSERT_TRUE(test::processEventsUntil([this] { return layout->isComplete(); })); }

    RichTextView view;
    BodyDocumentLayout* layout = nullptr;
    BodyLayoutFiller* filler = nullptr;
};

TEST_F(LargeBodyInTheEditor, AnEditLaysOutOnlyTheBlocksItChangedWhateverFollows)
{
    adopt(shortLines(20'000));
    fill();
    const QTextBlock last = view.document()->lastBlock();
    const qreal lastTop = layout->blockBoundingRect(last).top();
    const qreal lastHeight = layout->blockBoundingRect(last).height();
    const QSizeF size = layout->documentSize();

    QTextCursor top(view.document());
    view.setTextCursor(top);
    view.setFocus();
    const qint64 before = layout->blocksLaidOut();
    QTest::keyClick(&view, Qt::Key_A);
    QTest::keyClick(&view, Qt::Key_Return);
    QApplication::processEvents();

    EXPECT_TRUE(view.document()->firstBlock().text() == QStringLiteral("a"));
    // The two blocks typed in, the one after them and those painted: not the 20,000 below.
    EXPECT_LT(layout->blocksLaidOut() - before, 200);
    EXPECT_TRUE(layout->isComplete());
    // Everything below moved down by the new line, and the size grew by as much.
    const qreal added = layout->blockTop(1) - layout->blockTop(0);
    EXPECT_GE(added, lastHeight);
    EXPECT_NEAR(layout->blockBoundingRect(view.document()->lastBlock()).top(), lastTop + added, 0.02);
    EXPECT_NEAR(layout->documentSize().height(), size.height() + added, 0.02);
    EXPECT_NEAR(view.verticalScrollBar()->maximum() + view.viewport()->height(), layout->documentSize().height(), 1.5);
}

TEST_F(LargeBodyInTheEditor, TheEndIsShownAndHitWhereItIsBeforeTheRestIsLaidOut)
{
    adopt(shortLines(20'000));
    filler->setBudget(std::chrono::microseconds(0));
    view.moveCursor(QTextCursor::End);
    QApplication::processEvents();
    ASSERT_FALSE(layout->isComplete()) << "the slices got there first";
    const QRect caret = view.cursorRect();
    EXPECT_TRUE(view.viewport()->rect().contains(caret.center())) << "the caret at the end is not shown";
    // A click on the caret's place puts the caret there.
    EXPECT_EQ(view.cursorForPosition(caret.center()).position(), view.document()->characterCount() - 1);
    const QTextBlock last = view.document()->lastBlock();
    EXPECT_EQ(view.cursorForPosition(QPoint(2, caret.center().y())).block().blockNumber(), last.blockNumber());
}

TEST_F(LargeBodyInTheEditor, CorrectedHeightsAboveDoNotMoveWhatIsShown)
{
    // The first blocks are one line, the rest wrap: the estimate is far too low below them.
    const QString wrapping = QStringLiteral("A paragraph long enough to wrap over several lines of this editor's width, "
                                            "and to do so more than once at that, so that it is three lines or four.");
    adopt(shortLines(6'000, wrapping, 100));
    filler->setBudget(std::chrono::microseconds(0));
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QApplication::processEvents();
    const QPoint corner(4, 4);
    const QTextCursor atCorner = view.cursorForPosition(corner);
    const int shown = atCorner.position();
    const int shownBlock = atCorner.block().blockNumber();
    ASSERT_FALSE(layout->isComplete());
    ASSERT_FALSE(layout->isLaidOut(shownBlock - 50)) << "the slices got there first";
    const qreal estimated = layout->documentSize().height();
    const qreal offsetBefore = layout->blockTop(shownBlock) - bar->value();

    filler->setBudget(std::chrono::milliseconds(5));
    fill();
    QApplication::processEvents();
    EXPECT_GT(layout->documentSize().height(), estimated * 1.5) << "the estimate was never corrected";
    EXPECT_EQ(view.cursorForPosition(corner).block().blockNumber(), shownBlock);
    EXPECT_NEAR(layout->blockTop(shownBlock) - bar->value(), offsetBefore, 1);
    EXPECT_EQ(view.cursorForPosition(corner).position(), shown);

    // Once all is laid out, every block sits where Qt's layout puts it.
    QTextDocument reference;
    reference.setDefaultFont(view.document()->defaultFont());
    reference.setDefaultTextOption(view.document()->defaultTextOption());
    reference.setPlainText(view.document()->toPlainText());
    reference.rootFrame()->setFrameFormat(view.document()->rootFrame()->frameFormat());
    reference.setPageSize(view.document()->pageSize());
    EXPECT_NEAR(layout->documentSize().height(), reference.documentLayout()->documentSize().height(), 0.05);
    for (const int number : {0, 99, 100, 3'000, 5'999}) {
        expectNear(layout->blockBoundingRect(view.document()->findBlockByNumber(number)),
                   reference.documentLayout()->blockBoundingRect(reference.findBlockByNumber(number)),
                   "block " + std::to_string(number));
    }
}

TEST_F(LargeBodyInTheEditor, AVeryLongBodyIsLaidOutOnlyWhereItIsFilledInOrShownWhateverIsTyped)
{
    adopt(shortLines(200'000)); // over 5 M characters
    QTextDocument& document = *view.document();
    const int filled = document.findBlock(BodyDocumentLayout::kFilledCharacters).blockNumber();
    ASSERT_LT(filled, document.blockCount() / 4);
    ASSERT_TRUE(test::processEventsUntil([this] { return !filler->isFilling(); }));
    EXPECT_TRUE(layout->isLaidOut(filled - 1));
    EXPECT_FALSE(layout->isLaidOut(filled + 100));
    EXPECT_FALSE(layout->isComplete());
    // The filled part (again after the view's first widths) and what was painted: far from all.
    EXPECT_LT(layout->blocksLaidOut(), qint64(document.blockCount()) / 2);

    // A burst of keys at the top lays out the block typed in and what is painted; nothing else
    // is left to fill in.
    view.setTextCursor(QTextCursor(&document));
    view.setFocus();
    qint64 before = layout->blocksLaidOut();
    QTest::keyClicks(&view, QStringLiteral("Opening words "));
    QApplication::processEvents();
    EXPECT_FALSE(filler->isFilling());
    EXPECT_LT(layout->blocksLaidOut() - before, 200);
    EXPECT_TRUE(document.firstBlock().text().startsWith(QStringLiteral("Opening words Line 0")));

    // The end, once shown, is laid out, and where the caret is drawn: it and what a view could
    // show above it, a few hundred lines of 200,000.
    before = layout->blocksLaidOut();
    view.moveCursor(QTextCursor::End);
    QApplication::processEvents();
    EXPECT_TRUE(layout->isLaidOut(document.blockCount() - 1));
    EXPECT_LT(layout->blocksLaidOut() - before, 400);
    EXPECT_TRUE(view.viewport()->rect().contains(view.cursorRect().center())) << "the caret at the end is not shown";
    EXPECT_EQ(view.cursorForPosition(view.cursorRect().center()).position(), document.characterCount() - 1);
}

// Below the filled part the heights are estimates from the lines above; where its lines wrap
// over several rows, going to the end must still show the caret once what is drawn above it is
// laid out (and not only the caret's own line).
TEST_F(LargeBodyInTheEditor, TheEndIsShownWhenTheLinesBelowTheFilledPartAreTallerThanEstimated)
{
    const QString wrapping = QStringLiteral("a line long enough to wrap over several rows of the view ").repeated(4);
    const int filledLines = BodyDocumentLayout::kFilledCharacters / 20;
    adopt(shortLines(filledLines + 3'000, wrapping, filledLines));
    QTextDocument& document = *view.document();
    ASSERT_TRUE(test::processEventsUntil([this] { return !filler->isFilling(); }));
    ASSERT_FALSE(layout->isLaidOut(document.blockCount() - 1));
    view.setFocus();
    view.moveCursor(QTextCursor::End);
    QApplication::processEvents();
    EXPECT_TRUE(view.viewport()->rect().contains(view.cursorRect().center())) << "the caret at the end is not shown";
    EXPECT_EQ(view.cursorForPosition(view.cursorRect().center()).position(), document.characterCount() - 1);
}

TEST_F(LargeBodyInTheEditor, NoTurnLaysOutMoreThanASliceAndAllIsLaidOutInTheEnd)
{
    for (const bool newWidth : {false, true}) {
        adopt(shortLines(9'000));
        if (newWidth) {
            fill();
            view.resize(420, 400);
            QApplication::processEvents();
            ASSERT_FALSE(layout->isComplete()) << "a new width laid out the whole text at once";
        }
        filler->setBudget(std::chrono::microseconds(0));
        qint64 most = 0;
        ASSERT_TRUE(test::processEventsUntil([&] {
            const qint64 before = layout->blocksLaidOut();
            QApplication::processEvents();
            most = std::max(most, layout->blocksLaidOut() - before);
            return layout->isComplete();
        }));
        EXPECT_FALSE(filler->isFilling());
        // A slice and what a paint lays out, far from the whole text.
        EXPECT_LT(most, 200) << (newWidth ? "after a new width" : "after a new document");
        QTextBlock last = view.document()->lastBlock();
        EXPECT_GT(last.layout()->lineCount(), 0);
    }
}

} // namespace
