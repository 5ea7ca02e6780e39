/*
 * Gives assistive technology a label's text as plain characters, with offsets, a selection and
 * screen rectangles. The constructor installs the accessible object, which asks the label for its
 * text and for the place of a range, then turns the label's local rectangle into a global one.
 * Offsets count characters of the text without mark-up, so the text and the layout have to be
 * built from the same source in the same way.
 */
#include "base/views/ReadableLabel.h"

#include "base/views/AccessibleFactory.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace pellora {

ReadableLabel::ReadableLabel(QWidget* parent)
    : QLabel(parent)
{
    installAccessibleFactoryOnce<ReadableLabel, ReadableLabelAccessible>();
}

QString ReadableLabel::readableText() const
{
    if (textFormat() == Qt::PlainText)
        return text();
    return QTextDocumentFragment::fromHtml(text()).toPlainText();
}

QRect ReadableLabel::textRangeRect(int start, int end) const
{
    if (end <= start)
        return {};
    // Laid out as the label lays out its own text: at the width of its contents, no margin.
    QTextDocument layout;
    // The font and margin shape every line, so they are set before anything is measured.
    layout.setDefaultFont(font());
    layout.setDocumentMargin(0);
    if (textFormat() == Qt::PlainText)
        layout.setPlainText(text());
    else
        layout.setHtml(text());
    QTextOption option = layout.defaultTextOption();
    option.setWrapMode(wordWrap() ? QTextOption::WordWrap : QTextOption::ManualWrap);
    layout.setDefaultTextOption(option);
    const QRect contents = contentsRect();
    layout.setTextWidth(contents.width());
    QRectF found;
    // Document positions are absolute while line positions count from their block. With a block at
    // 10 and a range 12 to 15, a first line of 20 characters gives from 2 and to 5. Lines the
    // range misses have from >= to and are skipped.
    for (QTextBlock block = layout.findBlock(start); block.isValid() && block.position() < end; block = block.next()) {
        const QTextLayout* lines = block.layout();
        const QPointF origin = layout.documentLayout()->blockBoundingRect(block).topLeft();
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            const int from = std::max(start - block.position(), line.textStart());
            const int to = std::min(end - block.position(), line.textStart() + line.textLength());
            if (from >= to)
                continue;
            const qreal left = line.cursorToX(from);
            const qreal right = line.cursorToX(to);
            // In right-to-left text the end lies left of the start, hence the minimum and the
            // absolute width. Uniting with the initial null rectangle yields the first piece
            // unchanged.
            found |= QRectF(origin.x() + std::min(left, right), origin.y() + line.y(), std::abs(right - left), line.height());
        }
    }
    return found.translated(contents.topLeft()).toAlignedRect();
}

ReadableLabelAccessible::ReadableLabelAccessible(ReadableLabel* label)
    : QAccessibleWidget(label, QAccessible::StaticText)
{
}

void* ReadableLabelAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString ReadableLabelAccessible::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Name) {
        const QString name = label()->accessibleName();
        return name.isEmpty() ? readableText() : name;
    }
    return QAccessibleWidget::text(kind);
}

QString ReadableLabelAccessible::readableText() const { return label()->readableText(); }

std::pair<int, int> ReadableLabelAccessible::selectedRange() const
{
    // Without a selection QLabel reports a start of -1, so an empty range is returned first.
    if (!label()->hasSelectedText())
        return {0, 0};
    const int start = label()->selectionStart();
    return {start, start + static_cast<int>(label()->selectedText().size())};
}

// QLabel takes a start and a length, not an end.
void ReadableLabelAccessible::selectRange(int start, int end) { label()->setSelection(start, end - start); }

QRect ReadableLabelAccessible::rangeRect(int start, int end) const
{
    const QRect local = label()->textRangeRect(start, end);
    return local.isEmpty() ? QRect() : QRect(label()->mapToGlobal(local.topLeft()), local.size());
}

} // namespace pellora
