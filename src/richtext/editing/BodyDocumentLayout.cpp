/*
 * Lays out, draws and hit-tests a document as one column of blocks, measuring a block only when
 * something needs it and using an estimated height until then. documentChanged() keeps the
 * heights, stamps and spaces above matched to the document's block numbers, and the other methods
 * index by those numbers. Drawing, hit-testing and asking for a rectangle lay out the blocks they
 * touch, while layOutSome() fills in the beginning in slices. A corrected height moves all blocks
 * below it, so a text layout's position is refreshed by place() before it is used, and the new
 * document size is reported afterwards.
 */
#include "richtext/editing/BodyDocumentLayout.h"

#include "richtext/editing/BodyImageObjects.h"

#include <QDeadlineTimer>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QtMath>

#include <algorithm>
#include <climits>
#include <limits>

namespace pellora {

namespace {

constexpr int kDefaultDpi = 96;
// Blocks laid out to find the estimate for the others.
constexpr int kCalibrationBlocks = 32;
// A change of more blocks than this leaves them to be laid out when drawn or by the slices.
constexpr int kBlocksLaidOutAtOnce = 64;

qint64 units(qreal pixels)
{
    return BlockHeights::toUnits(pixels);
}

qreal pixels(qint64 units)
{
    return BlockHeights::toPixels(units);
}

// The factor for margins, indents and line heights: 1 without a device or at 96 dpi, 1.5 at 144
// dpi.
qreal dpiScale(const QPaintDevice* device)
{
    return device != nullptr && device->logicalDpiY() != kDefaultDpi ? qreal(device->logicalDpiY()) / kDefaultDpi : 1;
}

// A line's advance, its bottom, and how far it is raised, as Qt's document layout reckons them.
struct LineHeights {
    qint64 advance = 0;
    qint64 bottom = 0;
    qint64 adjustment = 0;
};

LineHeights lineHeightsOf(const QTextBlockFormat& format, const QTextLine& line, qreal scaling)
{
    LineHeights heights;
    const qreal raw = qCeil(line.ascent() + line.descent() + line.leading());
    heights.advance = units(format.lineHeight(raw, scaling));
    heights.bottom = units(format.lineHeight(line.height(), scaling));
    // Puts the baseline four fifths of the way down the fixed height. With a height of 20 px, an
    // ascent of 12 and no leading, the adjustment is 12 - 16 = -4, so the line is placed 4 px
    // lower and its baseline falls at 16.
    if (format.lineHeightType() == QTextBlockFormat::FixedHeight)
        heights.adjustment = units(line.ascent() + qMax(line.leading(), qreal(0))) - (heights.advance * 4) / 5;
    else if (format.lineHeightType() == QTextBlockFormat::MinimumHeight)
        heights.adjustment = units(line.height()) - heights.advance;
    return heights;
}

// An alignment for the text's direction: leading and trailing as left and right.
Qt::Alignment visualAlignment(Qt::LayoutDirection direction, Qt::Alignment alignment)
{
    if (!(alignment & Qt::AlignHorizontal_Mask))
        alignment |= Qt::AlignLeft;
    if (!(alignment & Qt::AlignAbsolute) && (alignment & (Qt::AlignLeft | Qt::AlignRight))) {
        // Flipping both bits swaps left and right, which works because just one of them is
        // expected to be set.
        if (direction == Qt::RightToLeft)
            alignment ^= (Qt::AlignLeft | Qt::AlignRight);
        // Marks the side as final, so that the text layout does not mirror it again for
        // right-to-left text.
        alignment |= Qt::AlignAbsolute;
    }
    return alignment;
}

} // namespace

BodyDocumentLayout::BodyDocumentLayout(QTextDocument* document) : QAbstractTextDocumentLayout(document)
{
    registerHandler(QTextFormat::ImageObject, new BodyImageObjects(this));
    startOver(document->blockCount());
}

BodyDocumentLayout::Frame BodyDocumentLayout::frame() const
{
    const QTextFrameFormat format = document()->rootFrame()->frameFormat();
    const qreal inner = format.border() + format.padding();
    Frame frame;
    frame.left = format.leftMargin() + inner;
    frame.right = format.rightMargin() + inner;
    frame.top = units(format.topMargin() + inner);
    frame.bottom = units(format.bottomMargin() + inner);
    const qreal page = document()->pageSize().width();
    // A width of -1 means that the page sets no width; layOut() then lets nothing wrap. Left,
    // right and width are in pixels, top and bottom in units.
    frame.width = page > 0 ? std::max<qreal>(0, page - frame.left - frame.right) : -1;
    return frame;
}

bool BodyDocumentLayout::hasWidth() const
{
    // The counts differ between an edit that adds or removes blocks and the documentChanged() that
    // follows it; block numbers would then index the wrong heights, so callers must not go on.
    return !document()->pageSize().isNull() && m_heights.count() == document()->blockCount();
}

void BodyDocumentLayout::startOver(int blockCount)
{
    // Until calibrate() has measured real blocks, one line of the default font stands for a block.
    // An estimate found earlier is kept.
    if (m_estimate == 0)
        m_estimate = units(qCeil(QFontMetricsF(document()->defaultFont()).height()));
    m_heights.reset(blockCount, m_estimate);
    // A stamp of 0 never equals a generation, because the counter skips 0 when it wraps, so every
    // block starts out stale.
    m_laidOutIn.assign(std::size_t(blockCount), 0);
    m_spaceAbove.assign(std::size_t(blockCount), 0);
    m_firstStale = 0;
    m_calibrated = false;
}

void BodyDocumentLayout::calibrate()
{
    // The first blocks laid out stand for the rest until they are laid out themselves.
    const int count = std::min(kCalibrationBlocks, m_heights.count());
    QTextBlock block = document()->begin();
    qint64 sum = 0;
    for (int number = 0; number < count; ++number, block = block.next()) {
        ensureLaidOut(number, block);
        sum += m_heights.height(number);
    }
    // Set before the early return, so a document no longer than the sample is not measured again
    // until startOver() clears the flag.
    m_calibrated = true;
    if (count == 0 || count == m_heights.count())
        return;
    // The mean is rounded to a whole pixel and kept at one pixel or more: 32 blocks summing to
    // 40000 units give 1250, or 19.53 px, which becomes 20 px or 1280 units.
    m_estimate = std::max<qint64>(BlockHeights::unitsPerPixel, units(qRound(pixels(sum / count))));
    // reset() overwrites all heights, so the measured ones are saved here and put back after it.
    std::vector<qint64> first(std::size_t(count), 0);
    for (int number = 0; number < count; ++number)
        first[std::size_t(number)] = m_heights.height(number);
    m_heights.reset(m_heights.count(), m_estimate);
    for (int number = 0; number < count; ++number)
        m_heights.set(number, first[std::size_t(number)]);
}

void BodyDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    Q_UNUSED(charsRemoved);
    QTextDocument* document = this->document();
    const int count = document->blockCount();
    const int length = document->characterCount();
    int first = 0;
    int last = count - 1;
    // characterCount() includes the final block's separator, so a change from 0 of at least that
    // length covers everything.
    if (from == 0 && charsAdded >= length) {
        // The whole text: a new width, a new default font, a new layout. Heights laid out before
        // stay as estimates.
        if (count == m_heights.count()) {
            // Raising the generation makes all blocks stale at once without touching their stamps.
            // Zero is skipped because it marks a block that was never laid out.
            if (++m_generation == 0)
                m_generation = 1;
            m_firstStale = 0;
        } else {
            startOver(count);
        }
    } else {
        const QTextBlock firstBlock = document->findBlock(from);
        // The end of the change is held to the last valid position, since findBlock() gives an
        // invalid block beyond it.
        const QTextBlock lastBlock = document->findBlock(std::min(from + charsAdded, length - 1));
        first = firstBlock.blockNumber();
        last = lastBlock.blockNumber();
        const int changed = last - first + 1;
        // How many old blocks the changed ones stand in for. If blocks 3 to 5 changed and the
        // count went from 10 to 12, then 3 - 2 = 1 old block became three.
        const int replaced = changed - (count - m_heights.count());
        if (!firstBlock.isValid() || !lastBlock.isValid() || replaced < 0 || first + replaced > m_heights.count()) {
            startOver(count); // never expected: the changes were followed wrongly
            first = 0;
            last = count - 1;
        } else {
            m_heights.replace(first, replaced, changed, m_estimate);
            // With equal counts the entries already line up and only the stamps need clearing,
            // which the loop below does.
            if (replaced != changed) {
                m_laidOutIn.erase(m_laidOutIn.begin() + first, m_laidOutIn.begin() + first + replaced);
                m_laidOutIn.insert(m_laidOutIn.begin() + first, std::size_t(changed), 0);
                m_spaceAbove.erase(m_spaceAbove.begin() + first, m_spaceAbove.begin() + first + replaced);
                m_spaceAbove.insert(m_spaceAbove.begin() + first, std::size_t(changed), 0);
            }
            QTextBlock block = firstBlock;
            for (int number = first; number <= last && block.isValid(); ++number, block = block.next()) {
                block.clearLayout();
                m_laidOutIn[std::size_t(number)] = 0;
            }
            // The space above the next block depends on this one's margin below.
            if (last + 1 < count)
                m_laidOutIn[std::size_t(last + 1)] = 0;
            // firstStale() only moves forward, so an edit above its position must pull it back or
            // the changed blocks would be taken as laid out.
            m_firstStale = std::min(m_firstStale, first);
        }
    }
    if (document->pageSize().isNull())
        return;
    // Measuring needs a page size, so it waits for the first change that arrives once there is
    // one.
    if (!m_calibrated)
        calibrate();
    const qint64 before = m_heights.total();
    if (last - first < kBlocksLaidOutAtOnce) {
        QTextBlock block = document->findBlockByNumber(first);
        // Goes one block past the change, because that block's stamp was cleared too when its
        // space above came into question.
        for (int number = first; number <= std::min(last + 1, count - 1) && block.isValid(); ++number, block = block.next())
            ensureLaidOut(number, block);
    }
    if (needsFilling())
        emit blocksLeftToLayOut();
    // What moved: from the first block changed down, or only it when no height changed.
    const qint64 top = frame().top + m_heights.top(first);
    qreal bottom = qreal(INT_MAX);
    if (m_heights.total() == before && last - first < kBlocksLaidOutAtOnce)
        bottom = pixels(frame().top + m_heights.top(std::min(last + 2, count)));
    emit update(QRectF(QPointF(0, pixels(top)), QPointF(qreal(INT_MAX), bottom)));
    reportSize();
}

void BodyDocumentLayout::layOutShownAbove(int blockNumber, const QTextBlock& block) const
{
    const qint64 span = units(kShownAbove);
    const Frame shown = frame();
    QTextBlock above = block.previous();
    // The tops are read again on each turn because layOut() may change a height in between, so the
    // walk goes on until the corrected heights fill the span. Blocks above that are measured now
    // cannot push the asked one away when they are drawn later.
    for (int number = blockNumber - 1; above.isValid() && m_heights.top(blockNumber) - m_heights.top(number) < span;
         --number, above = above.previous()) {
        if (isStale(number))
            layOut(number, above, shown);
    }
}

void BodyDocumentLayout::ensureLaidOut(int blockNumber, const QTextBlock& block) const
{
    if (isStale(blockNumber))
        layOut(blockNumber, block, frame());
}

void BodyDocumentLayout::layOut(int blockNumber, const QTextBlock& block, const Frame& frame) const
{
    QTextDocument* document = this->document();
    QTextLayout* layout = block.layout();
    // The stamp is set for hidden blocks as well, so they are not tried again in this generation.
    m_laidOutIn[std::size_t(blockNumber)] = m_generation;
    ++m_blocksLaidOut;
    if (!block.isVisible() || layout == nullptr) {
        m_spaceAbove[std::size_t(blockNumber)] = 0;
        // A hidden block takes no height, so blocks below it close up and blockAt() passes over
        // it.
        if (m_heights.height(blockNumber) != 0) {
            m_heights.set(blockNumber, 0);
            reportSizeSoon();
        }
        return;
    }
    const qreal scaling = dpiScale(paintDevice());
    const QTextBlockFormat format = block.blockFormat();
    qint64 spaceAbove = 0;
    if (blockNumber > 0) {
        // Neighbouring margins overlap instead of adding up: 12 below the previous block and 8
        // above this one leave 12, not 20. The first block gets no space above, and a negative
        // result counts as none.
        const qreal margin = qMax(format.topMargin(), block.previous().blockFormat().bottomMargin());
        if (margin > 0)
            spaceAbove = units(margin * scaling);
    }

    const Qt::LayoutDirection direction = block.textDirection();
    qreal extraMargin = 0;
    // Leaves room at the trailing side for the mark shown at a line's end, which is the left side
    // in right-to-left text.
    if (document->defaultTextOption().flags() & QTextOption::AddSpaceForLineAndParagraphSeparators)
        extraMargin = QFontMetricsF(block.charFormat().font()).horizontalAdvance(QChar(0x21B5));
    qreal indent = format.indent();
    // A list's indent adds to the block's own: 1 and 2 at an indent width of 40 px and a scale of
    // 1 make 120 px.
    if (const auto* list = qobject_cast<QTextList*>(document->objectForFormat(format)))
        indent += list->format().indent();
    indent = qIsNull(indent) ? 0 : indent * scaling * document->indentWidth();
    const qreal leftMargin = format.leftMargin() + (direction == Qt::RightToLeft ? extraMargin : indent);
    const qreal rightMargin = format.rightMargin() + (direction == Qt::RightToLeft ? indent : extraMargin);

    QTextOption option = document->defaultTextOption();
    option.setTextDirection(direction);
    option.setTabs(format.tabPositions());
    Qt::Alignment alignment = option.alignment();
    // The document's default alignment holds unless the block sets its own; format.alignment()
    // alone could not tell an unset one from a chosen one.
    if (format.hasProperty(QTextFormat::BlockAlignment))
        alignment = format.alignment();
    option.setAlignment(visualAlignment(direction, alignment));
    const bool wraps = frame.width >= 0 && !format.nonBreakableLines();
    // Lines then end only at breaks written in the text, and the very large width below keeps
    // alignment and line widths defined.
    if (!wraps)
        option.setWrapMode(QTextOption::ManualWrap);
    layout->setTextOption(option);
    // Read once before the loop, because the loop changes the option's wrap mode and must still
    // remember what was asked for.
    const bool wordOrAnywhere = option.wrapMode() == QTextOption::WrapAtWordBoundaryOrAnywhere;

    // Lines from the block's own top; the layout sits at the frame's left.
    const qreal width = wraps ? std::max<qreal>(0, frame.width - leftMargin - rightMargin) : qreal(1e7);
    qint64 y = 0;
    qint64 bottom = 0;
    qreal widest = 0;
    layout->beginLayout();
    for (bool firstLine = true;; firstLine = false) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLeadingIncluded(true);
        const qreal textIndent = firstLine ? format.textIndent() : 0;
        // In right-to-left text the first line's indent lies on the right, so it narrows the line
        // without moving its left edge.
        const qreal left = leftMargin + (direction == Qt::LeftToRight ? textIndent : 0);
        const qreal lineWidth = std::max<qreal>(0, width - textIndent);
        line.setLineWidth(lineWidth);
        if (line.naturalTextWidth() > lineWidth) {
            // A word wider than the line: broken anywhere, as Qt's layout does.
            if (wordOrAnywhere) {
                option.setWrapMode(QTextOption::WrapAnywhere);
                layout->setTextOption(option);
            }
            line.setLineWidth(qMax(line.naturalTextWidth(), lineWidth));
            if (wordOrAnywhere) {
                // Later lines are first broken at words again. One that is still too wide comes
                // back through this branch, since wordOrAnywhere keeps its value.
                option.setWrapMode(QTextOption::WordWrap);
                layout->setTextOption(option);
            }
        }
        const LineHeights heights = lineHeightsOf(format, line, scaling);
        // The adjustment moves only the glyphs; y goes on by the full advance, so the spacing of
        // lines does not depend on it.
        line.setPosition(QPointF(left, pixels(y - heights.adjustment)));
        bottom = y + heights.bottom;
        y += heights.advance;
        widest = qMax(widest, line.x() + line.naturalTextWidth() + rightMargin);
    }
    layout->endLayout();
    // The last line may reach below its advance, and the larger value keeps the next block from
    // overlapping it.
    y = std::max(y, bottom);
    m_widest = qMax(m_widest, widest);
    // Kept apart from the height because the stored height includes it: the text starts this far
    // below m_heights.top(), and place() needs it without a new layout.
    m_spaceAbove[std::size_t(blockNumber)] = std::int32_t(spaceAbove);
    // An unchanged height skips both the update of the sums and the size report, which is the
    // common case when a block is laid out again.
    if (m_heights.height(blockNumber) != spaceAbove + y) {
        m_heights.set(blockNumber, spaceAbove + y);
        reportSizeSoon();
    }
    layout->setPosition(QPointF(frame.left, pixels(frame.top + m_heights.top(blockNumber) + spaceAbove)));
}

// Sets the position from the current sums. The one layOut() set is out of date as soon as a block
// above changes height, so this comes right before a layout is drawn or measured.
void BodyDocumentLayout::place(int blockNumber, const QTextBlock& block) const
{
    if (QTextLayout* layout = block.layout())
        layout->setPosition(
            QPointF(frame().left, pixels(frame().top + m_heights.top(blockNumber) + m_spaceAbove[std::size_t(blockNumber)])));
}

void BodyDocumentLayout::draw(QPainter* painter, const PaintContext& context)
{
    if (!hasWidth() || m_heights.count() == 0)
        return;
    const Frame frame = this->frame();
    const QRectF& clip = context.clip;
    // Without a valid clip the range runs from the top to the largest value, so the whole document
    // is drawn.
    const qint64 clipTop = clip.isValid() ? units(clip.top()) - frame.top : 0;
    const qint64 clipBottom = clip.isValid() ? units(clip.bottom()) - frame.top : std::numeric_limits<qint64>::max();
    bool ok = false;
    int cursorWidth = property("cursorWidth").toInt(&ok);
    if (!ok)
        cursorWidth = 1;
    int number = m_heights.blockAt(clipTop);
    // The last block to draw is not known beforehand: each one is laid out first, and its
    // corrected height decides where the next begins. When estimates were too tall, more blocks
    // fit into the clip than they suggested.
    for (QTextBlock block = document()->findBlockByNumber(number); block.isValid(); block = block.next(), ++number) {
        ensureLaidOut(number, block);
        if (m_heights.top(number) > clipBottom)
            break;
        if (!block.isVisible())
            continue;
        place(number, block);
        drawBlock(painter, context, block, cursorWidth);
    }
}

void BodyDocumentLayout::drawBlock(QPainter* painter, const PaintContext& context, const QTextBlock& block,
                                   int cursorWidth) const
{
    const QTextLayout* layout = block.layout();
    QRectF bounds = layout->boundingRect();
    bounds.translate(layout->position());
    const QTextBlockFormat format = block.blockFormat();
    const QBrush background = format.background();
    if (background != Qt::NoBrush) {
        const QPointF origin = painter->brushOrigin();
        // A textured or gradient brush starts at the block's corner instead of the painter's
        // origin; the old origin is restored for whoever paints next.
        painter->setBrushOrigin(bounds.topLeft());
        painter->fillRect(bounds, background);
        painter->setBrushOrigin(origin);
    }

    const int position = block.position();
    const int length = block.length();
    QList<QTextLayout::FormatRange> selections;
    for (const Selection& range : context.selections) {
        const int start = range.cursor.selectionStart() - position;
        const int end = range.cursor.selectionEnd() - position;
        // Offsets count from the block's start and are not cut to it. A selection from 95 to 130
        // over a block at 100 of length 20 gives -5 to 30, which overlaps; one that ends at 100
        // gives an end of 0 and is left out.
        if (start < length && end > 0 && end > start) {
            selections.append(QTextLayout::FormatRange{start, end - start, range.format});
        } else if (!range.cursor.hasSelection() && range.format.hasProperty(QTextFormat::FullWidthSelection)
                   && block.contains(range.cursor.position())) {
            // A full-width selection needs only a position to name its line.
            const QTextLine line = layout->lineForTextPosition(range.cursor.position() - position);
            QTextLayout::FormatRange whole{line.textStart(), line.textLength(), range.format};
            // The block's length counts its separator, so this is true for the last line only,
            // whose range then takes in the separator.
            if (whole.start + whole.length == length - 1)
                ++whole.length; // with the line's end
            selections.append(whole);
        }
    }

    const QPen pen = painter->pen();
    painter->setPen(context.palette.color(QPalette::Text));
    // The offset is zero because place() has already put the layout at its document position.
    layout->draw(painter, QPointF(), selections, context.clip);
    const int caret = context.cursorPosition;
    // A caret below -1 names a place inside the input method's uncommitted text: -2 is its start
    // and -5 three characters further on. Only the block whose layout holds such text draws it; -1
    // draws nothing.
    if ((caret >= position && caret < position + length) || (caret < -1 && !layout->preeditAreaText().isEmpty())) {
        const int at = caret < -1 ? layout->preeditAreaPosition() - (caret + 2) : caret - position;
        layout->drawCursor(painter, QPointF(), at, cursorWidth);
    }
    painter->setPen(pen);
}

int BodyDocumentLayout::hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const
{
    if (!hasWidth() || m_heights.count() == 0)
        return -1;
    // As Qt's layout answers: a block's text holds the heights from its first line's top to its
    // last line's bottom, both included; between two blocks' texts is the start of the lower one.
    const qreal y = pixels(units(point.y()));
    // The point is rounded to the same units as the heights, so that comparisons at block edges
    // are exact.
    int number = m_heights.blockAt(units(point.y()) - frame().top);
    QTextBlock block = document()->findBlockByNumber(number);
    ensureLaidOut(number, block);
    // A block laid out just now may have ended above the point.
    while (units(point.y()) - frame().top >= m_heights.top(number + 1) && number + 1 < m_heights.count()) {
        ++number;
        block = block.next();
        ensureLaidOut(number, block);
    }
    const auto textRect = [this](int blockNumber, const QTextBlock& which) {
        place(blockNumber, which);
        return which.layout()->boundingRect().translated(which.layout()->position());
    };
    // The block above, when laid out, holds its text's bottom edge (one not laid out is left as
    // it is: laying it out would move what is shown under the pointer).
    if (number > 0 && !isStale(number - 1)) {
        const QTextBlock previous = block.previous();
        if (previous.isVisible() && y <= textRect(number - 1, previous).bottom()) {
            --number;
            block = previous;
        }
    }
    const QRectF text = textRect(number, block);
    const QTextLayout* layout = block.layout();
    int position = block.position();
    bool exact = false;
    if (y > text.bottom()) {
        // Below the text, this is the start of the next block. After the last block it runs past
        // the end, which the clamp at the return brings back.
        position += block.length();
    } else if (y >= text.top()) {
        const QPointF inBlock = QPointF(point.x(), y) - layout->position();
        // If no line holds the point, lines above raise the offset to their end and lines below
        // lower it to their start. Between lines of characters 0 to 10 and 10 to 20 it stays at
        // 10.
        int offset = 0;
        for (int index = 0; index < layout->lineCount(); ++index) {
            const QTextLine line = layout->lineAt(index);
            const QRectF rect = line.naturalTextRect();
            if (rect.top() > inBlock.y()) {
                offset = qMin(offset, line.textStart());
            } else if (rect.bottom() <= inBlock.y()) {
                offset = qMax(offset, line.textStart() + line.textLength());
            } else {
                // Exact only within the natural width of the text, so the empty space beside a
                // short line does not count as a hit.
                exact = rect.left() <= inBlock.x() && rect.right() >= inBlock.x();
                offset = line.xToCursor(inBlock.x(), accuracy == Qt::ExactHit ? QTextLine::CursorOnCharacter
                                                                              : QTextLine::CursorBetweenCharacters);
                break;
            }
        }
        position += offset;
    }
    if (accuracy == Qt::ExactHit && !exact)
        return -1;
    int lastPosition = document()->rootFrame()->lastPosition();
    // Offsets from the layout count the uncommitted text too, so the upper limit has to grow by
    // its length.
    if (!layout->preeditAreaText().isEmpty())
        lastPosition += int(layout->preeditAreaText().size());
    return std::clamp(position, 0, lastPosition);
}

QSizeF BodyDocumentLayout::documentSize() const
{
    if (document()->pageSize().isNull())
        return {};
    // A small document is measured whole, so its size is exact from the first answer; a larger one
    // gives a size partly made of estimates.
    layOutWholeWhenSmall();
    const Frame frame = this->frame();
    // Lines wider than the page widen the document only when nothing wraps, as in Qt's layout.
    const qreal page = document()->pageSize().width();
    const qreal width = page > 0 ? page : frame.left + m_widest + frame.right;
    return {width, pixels(frame.top + m_heights.total() + frame.bottom)};
}

QRectF BodyDocumentLayout::frameBoundingRect(QTextFrame* frame) const
{
    if (frame != document()->rootFrame())
        return {};
    return QRectF(QPointF(0, 0), documentSize());
}

QRectF BodyDocumentLayout::blockBoundingRect(const QTextBlock& block) const
{
    // A block of another document is refused, since its number would index this document's
    // heights.
    if (!hasWidth() || !block.isValid() || !block.isVisible() || block.document() != document())
        return {};
    const int number = block.blockNumber();
    if (isStale(number)) {
        // The blocks above go first, so that the rectangle returned already has their corrected
        // heights under it.
        layOutShownAbove(number, block);
        ensureLaidOut(number, block);
        // Told at once: a view scrolling to this block (going to the end) is held by the range
        // the estimates gave until it knows the corrected size.
        reportSize();
    }
    place(number, block);
    const QTextLayout* layout = block.layout();
    QRectF rect = layout->boundingRect();
    rect.moveTopLeft(layout->position());
    return rect;
}

int BodyDocumentLayout::firstStale() const
{
    // All blocks before m_firstStale are laid out, so the search resumes there and does not start
    // from the top on each call.
    while (m_firstStale < m_heights.count() && !isStale(m_firstStale))
        ++m_firstStale;
    return m_firstStale;
}

bool BodyDocumentLayout::isComplete() const
{
    // Without a usable width there is nothing that could be laid out, which counts as complete and
    // keeps callers from waiting for more.
    return !hasWidth() || firstStale() >= m_heights.count();
}

bool BodyDocumentLayout::isLaidOut(int blockNumber) const
{
    return blockNumber >= 0 && blockNumber < m_heights.count() && !isStale(blockNumber);
}

bool BodyDocumentLayout::needsFilling() const
{
    if (isComplete())
        return false;
    // Only the first kFilledCharacters are filled ahead of need; a stale block beyond them waits
    // until it is drawn or asked for.
    return document()->findBlockByNumber(firstStale()).position() < kFilledCharacters;
}

bool BodyDocumentLayout::layOutSome(const QDeadlineTimer& deadline)
{
    if (!needsFilling())
        return false;
    int number = firstStale();
    const Frame frame = this->frame();
    QTextBlock block = document()->findBlockByNumber(number);
    // The position is carried along by adding block lengths, which spares looking it up for each
    // block.
    for (int position = block.position(); block.isValid() && position < kFilledCharacters;
         position += block.length(), block = block.next(), ++number) {
        if (isStale(number))
            layOut(number, block, frame);
        // Checked after the work, so each call lays out at least one block even when the deadline
        // has already passed, and repeated calls get to the end.
        if (deadline.hasExpired())
            break;
    }
    reportSize();
    return needsFilling();
}

qreal BodyDocumentLayout::blockTop(int blockNumber) const
{
    // A number equal to the count is allowed and gives the bottom of the last block. The result
    // includes the block's space above, so its text may start lower.
    return pixels(frame().top + m_heights.top(std::clamp(blockNumber, 0, m_heights.count())));
}

int BodyDocumentLayout::blockNumberAt(qreal y) const
{
    // Lays nothing out, so among stale blocks the answer rests on estimates and can change once
    // they are measured.
    return m_heights.blockAt(units(y) - frame().top);
}

void BodyDocumentLayout::layOutWholeWhenSmall() const
{
    // The limit on characters comes before firstStale(), so a long document is turned away without
    // searching its blocks.
    if (!hasWidth() || document()->characterCount() > kEagerCharacters || firstStale() >= m_heights.count())
        return;
    const Frame frame = this->frame();
    int number = firstStale();
    for (QTextBlock block = document()->findBlockByNumber(number); block.isValid(); block = block.next(), ++number) {
        if (isStale(number))
            layOut(number, block, frame);
    }
}

void BodyDocumentLayout::reportSize() const
{
    // Cleared first, because documentSize() may lay out blocks and queue another report, which
    // emits nothing if the size is still the same when it runs.
    m_sizeReportQueued = false;
    const QSizeF size = documentSize();
    if (size == m_reportedSize)
        return;
    // Stored before the signal goes out, so a receiver that causes another report of the same size
    // does not set off a second signal.
    m_reportedSize = size;
    emit const_cast<BodyDocumentLayout*>(this)->documentSizeChanged(size);
}

void BodyDocumentLayout::reportSizeSoon() const
{
    // Heights corrected while drawing or answering are told once that is over.
    if (m_sizeReportQueued)
        return;
    // The flag joins many corrected heights into one queued call. If reportSize() runs directly in
    // the meantime it clears the flag, and the queued call does nothing.
    m_sizeReportQueued = true;
    QMetaObject::invokeMethod(const_cast<BodyDocumentLayout*>(this), [this] {
        if (m_sizeReportQueued)
            reportSize();
    }, Qt::QueuedConnection);
}

} // namespace pellora
