#pragma once

#include "richtext/editing/BlockHeights.h"

#include <QAbstractTextDocumentLayout>
#include <QSizeF>

#include <cstdint>
#include <vector>

class QDeadlineTimer;
class QTextBlockFormat;

namespace pellora {

// The editor's document layout: a body's paragraphs one under another in the root frame, laid
// out where they are drawn, hit or asked for, so that an edit costs the paragraphs it changed
// whatever follows them. Qt's own document layout moves every following paragraph at each edit
// (a key near the top of a note of 180,000 lines cost over 100 ms); here each block's height is
// kept in BlockHeights, and a block not laid out yet counts with an estimate (the blocks first
// laid out, on average) until it is. Blocks are placed as Qt's layout places them in a root frame
// without child frames (margins, indents, alignment, tab stops, line heights, images), which is
// all a body's document holds; lists and tables have no markers or cells here.
//
// The rest of the document's first kFilledCharacters is laid out from the top a slice at a time
// (layOutSome, driven by BodyLayoutFiller), correcting the estimates; below that, a block is laid
// out only where it is drawn, hit or asked for, so that opening a long note, or a new width, costs
// the thread that shows it a bounded amount of work whatever the note's length (laying out every
// line of 30 MB took that thread seconds). A document of at most kEagerCharacters is laid out
// whole as soon as its size is asked for, as Qt's layout does.
//
// Made where the document is written (a worker, for a large body: the per-block figures are
// made there too), then used on the thread that shows it only.
class BodyDocumentLayout : public QAbstractTextDocumentLayout {
    Q_OBJECT
public:
    static constexpr int kEagerCharacters = 64 * 1024;
    // The part of a document laid out in slices before it is shown there.
    static constexpr int kFilledCharacters = 1024 * 1024;

    explicit BodyDocumentLayout(QTextDocument* document);

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

    // True when every block is laid out at the present width.
    bool isComplete() const;
    // True while blocks starting within the first kFilledCharacters are not laid out at the
    // present width: what layOutSome is for.
    bool needsFilling() const;
    // Lays out blocks not laid out yet, from the top, until the deadline (one at least) or the
    // end of the first kFilledCharacters. True while needsFilling().
    bool layOutSome(const QDeadlineTimer& deadline);
    // The top of a block's span (its space above included), in document coordinates, and the
    // block whose span holds a height; -1 without blocks.
    qreal blockTop(int blockNumber) const;
    int blockNumberAt(qreal y) const;
    // Whether a block is laid out at the present width, and how many blocks were laid out so far:
    // what the work cost (for tests).
    bool isLaidOut(int blockNumber) const;
    qint64 blocksLaidOut() const { return m_blocksLaidOut; }

signals:
    // Blocks are left to fill in (a change, a new width): see needsFilling().
    void blocksLeftToLayOut();

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    struct Frame {
        qreal left = 0;  // where the text starts
        qreal width = 0; // the text's width; < 0 when nothing wraps
        qint64 top = 0;  // units above the first block
        qint64 bottom = 0;
        qreal right = 0; // margin right of the text
    };
    Frame frame() const;
    bool hasWidth() const;
    bool inStep() const;
    bool isStale(int blockNumber) const { return m_laidOutIn[std::size_t(blockNumber)] != m_generation; }
    // Lays out the block when it is not; its height kept. Returns its height.
    void ensureLaidOut(int blockNumber, const QTextBlock& block) const;
    // A block asked for where nothing is laid out yet is placed by the estimates above it; the
    // blocks a view would show above it (kShownAbove) are laid out first, so that drawing them
    // does not move it (going to the end of a long note showed the text above the caret).
    void layOutShownAbove(int blockNumber, const QTextBlock& block) const;
    static constexpr qreal kShownAbove = 3000;
    void layOut(int blockNumber, const QTextBlock& block, const Frame& frame) const;
    // Puts the block's layout at its place now (blocks above may have moved since it was laid out).
    void place(int blockNumber, const QTextBlock& block) const;
    void drawBlock(QPainter* painter, const PaintContext& context, const QTextBlock& block, int cursorWidth) const;
    void startOver(int blockCount);
    void calibrate();
    int firstStale() const;
    void reportSize() const;
    void reportSizeSoon() const;
    void layOutWholeWhenSmall() const;

    mutable BlockHeights m_heights;
    // Per block: the generation it was laid out in (0: not yet), the space above its first line.
    mutable std::vector<std::uint32_t> m_laidOutIn;
    mutable std::vector<std::int32_t> m_spaceAbove;
    std::uint32_t m_generation = 1;
    mutable int m_firstStale = 0;
    qint64 m_estimate = 0;
    bool m_calibrated = false;
    mutable qreal m_widest = 0;
    mutable QSizeF m_reportedSize;
    mutable bool m_sizeReportQueued = false;
    mutable qint64 m_blocksLaidOut = 0;
};

} // namespace pellora
