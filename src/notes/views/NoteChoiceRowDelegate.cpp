/*
 * Measures and paints the rows of a note-choosing list from the model's roles. For note rows,
 * sizeHint() and paint() share the fonts, geometryFor() and titleLines(), so the height reserved
 * matches the lines drawn as long as both see the same width; a change to one has to be made in
 * the other. Captions and placeholder lines take a short path with no background. Top-level rows
 * draw a single line, and note rows a centred block of title and detail beside an optional bar,
 * icon and trailing text.
 */
#include "notes/views/NoteChoiceRowDelegate.h"

#include "base/views/RowBackground.h"
#include "notes/NoteChoiceRow.h"
#include "notes/views/NoteChoiceListModel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace pellora {

namespace {

constexpr int kPadding = 8;
constexpr int kBarWidth = 4;
constexpr int kBarHeight = 30;
constexpr int kSpacing = 12;
constexpr int kLineGap = 2;

// Undoes the int() cast made in NoteChoiceListModel::data(). An index without data reads as 0.
NoteChoiceRow::Kind kindOf(const QModelIndex& index)
{
    return NoteChoiceRow::Kind(index.data(NoteChoiceListModel::KindRole).toInt());
}

QFont scaled(const QFont& base, double factor, bool bold = false)
{
    QFont font = base;
    // A QFont is sized either in points or in pixels, and the unused measure is -1. Pixel sizes
    // are cut to whole numbers, so 13 at 0.8 gives 10, and held at 1 or more because Qt rejects 0.
    if (base.pointSizeF() > 0)
        font.setPointSizeF(base.pointSizeF() * factor);
    else
        font.setPixelSize(std::max(1, int(base.pixelSize() * factor)));
    font.setBold(bold);
    return font;
}

QFont headline(const QFont& base) { return scaled(base, 1.0, true); }
QFont detailFont(const QFont& base) { return scaled(base, 0.9); }
QFont trailingFont(const QFont& base) { return scaled(base, 0.8); }

// A view may ask for a size hint before the row has a rectangle. The width still matters then, as
// it decides where a title wraps, so the viewport's width stands in, or 400 without a view.
int availableWidth(const QStyleOptionViewItem& option)
{
    if (option.rect.width() > 0)
        return option.rect.width();
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        return view->viewport()->width();
    return 400;
}

// The title cut into at most `maxLines` lines of `width`, the last one elided when text remains.
QStringList titleLines(const QString& title, const QFont& font, int width, int maxLines)
{
    QStringList lines;
    const QFontMetrics metrics(font);
    QTextLayout layout(title, font);
    layout.beginLayout();
    for (int n = 0; n < maxLines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The line is broken only once its width is set; textLength() means nothing before that.
        line.setLineWidth(width);
        // The last line allowed takes the rest of the title, cut with an ellipsis; a word longer
        // than the row is cut on any line.
        const bool last = n == maxLines - 1;
        // With two lines allowed and a first break after 20 characters, line one gets characters 0
        // to 19 and line two everything from 20 on, which is then elided. With one line allowed
        // the first is also the last and takes the whole title.
        const QString text = last ? title.mid(line.textStart()) : title.mid(line.textStart(), line.textLength());
        lines.append(metrics.elidedText(text.trimmed(), Qt::ElideRight, width));
    }
    layout.endLayout();
    // No line is laid out when maxLines is 0. One empty line keeps the count, and so the row
    // height, from dropping to nothing.
    if (lines.isEmpty())
        lines.append(QString());
    return lines;
}

// The last three stay invalid when the row has no such part; paint() tests for that.
struct Geometry {
    QRect text;       // where title and detail go
    QRect trailing;   // the trailing text, when there is one
    QRect bar;        // the colour bar, when there is one
    QRect icon;
};

Geometry geometryFor(const QModelIndex& index, const QRect& area, const QFont& base)
{
    Geometry g;
    int left = area.left() + kPadding;
    // The bar wins over the icon when a row has both. In an area starting at 0, text begins at 8 +
    // 4 + 12 = 24 after a bar, at 8 + 16 + 6 = 30 after an icon, and at 8 with neither.
    if (index.data(NoteChoiceListModel::BarColorRole).value<QColor>().isValid()) {
        g.bar = QRect(left, area.center().y() - kBarHeight / 2, kBarWidth, kBarHeight);
        left += kBarWidth + kSpacing;
    } else if (!index.data(Qt::DecorationRole).isNull()) {
        g.icon = QRect(left, area.center().y() - 8, 16, 16);
        left += 16 + kSpacing / 2;
    }
    int right = area.right() - kPadding;
    const QString trailing = index.data(NoteChoiceListModel::TrailingRole).toString();
    // The trailing text takes its full width first and the title gets the rest. In a row 300 wide
    // the right edge is 299 - 8 = 291; a trailing text of 30 starts at 261 and moves the edge to
    // 249, which leaves 225 for the title after a bar.
    if (!trailing.isEmpty()) {
        const int width = QFontMetrics(trailingFont(base)).horizontalAdvance(trailing);
        g.trailing = QRect(right - width, area.top(), width, area.height());
        right -= width + kSpacing;
    }
    // The floor of 40 keeps the width positive in a very narrow row, where the text may then run
    // into the trailing part.
    g.text = QRect(left, area.top() + kPadding, std::max(40, right - left), area.height() - 2 * kPadding);
    return g;
}

} // namespace

NoteChoiceRowDelegate::NoteChoiceRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QSize NoteChoiceRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int width = availableWidth(option);
    const QFont& base = option.font;
    // Captions, placeholders and top-level rows do not wrap, so font height and padding are
    // enough. Only notes go on to the measuring below.
    switch (kindOf(index)) {
    case NoteChoiceRow::Kind::sectionHeader:
        return {width, QFontMetrics(scaled(base, 0.85, true)).height() + 2 * kPadding + 4};
    case NoteChoiceRow::Kind::placeholder:
    case NoteChoiceRow::Kind::topLevel:
        return {width, QFontMetrics(base).height() + 2 * kPadding + 4};
    case NoteChoiceRow::Kind::note:
        break;
    }
    // The height of 100 is arbitrary: only the text width is read from the result, and that does
    // not depend on it.
    const Geometry g = geometryFor(index, QRect(0, 0, width, 100), base);
    const int lines = int(titleLines(index.data().toString(), headline(base), g.text.width(),
                                     index.data(NoteChoiceListModel::TitleLinesRole).toInt())
                              .size());
    int height = lines * QFontMetrics(headline(base)).lineSpacing();
    if (!index.data(NoteChoiceListModel::DetailRole).toString().isEmpty())
        height += kLineGap + QFontMetrics(detailFont(base)).height();
    const bool hasBar = index.data(NoteChoiceListModel::BarColorRole).value<QColor>().isValid();
    // Two title lines of 18 and a detail of 15 make 36 + 2 + 15 = 53, and 69 with padding. A
    // single line of 18 beside a bar is raised to the bar's 30, giving 46.
    return {width, std::max(height, hasBar ? kBarHeight : 0) + 2 * kPadding};
}

void NoteChoiceRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Each way out of this method needs its own restore(), including the two early returns.
    painter->save();
    const QPalette& palette = option.palette;
    const QRect area = option.rect;
    const QFont& base = option.font;
    QColor secondary = palette.color(QPalette::PlaceholderText);
    const NoteChoiceRow::Kind kind = kindOf(index);

    // These rows cannot be chosen and return before the row background is painted. A caption sits
    // at the bottom, close to the rows it heads; a placeholder is centred.
    if (kind == NoteChoiceRow::Kind::sectionHeader || kind == NoteChoiceRow::Kind::placeholder) {
        const bool header = kind == NoteChoiceRow::Kind::sectionHeader;
        painter->setFont(header ? scaled(base, 0.85, true) : base);
        painter->setPen(secondary);
        painter->drawText(area.adjusted(kPadding, 0, -kPadding, -kPadding / 2),
                          Qt::AlignLeft | (header ? Qt::AlignBottom : Qt::AlignVCenter), index.data().toString());
        painter->restore();
        return;
    }

    QStyleOptionViewItem background = option;
    // Fills in a copy, since the option passed in is const. The background goes first because
    // everything else lies on top of it.
    initStyleOption(&background, index);
    paintRowBackground(painter, background);

    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QColor primary = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    // The placeholder colour is meant for the normal background, so on a selected row the
    // secondary text uses the highlighted text colour at 75 % opacity.
    if (selected) {
        secondary = primary;
        secondary.setAlphaF(0.75f);
    }

    const Geometry g = geometryFor(index, area, base);
    painter->setRenderHint(QPainter::Antialiasing);
    if (g.bar.isValid()) {
        // With a pen set, the bar would also get an outline.
        painter->setPen(Qt::NoPen);
        painter->setBrush(index.data(NoteChoiceListModel::BarColorRole).value<QColor>());
        painter->drawRoundedRect(g.bar, 3, 3);
    }
    if (g.icon.isValid())
        index.data(Qt::DecorationRole).value<QIcon>().paint(painter, g.icon);

    if (kind == NoteChoiceRow::Kind::topLevel) {
        painter->setFont(base);
        painter->setPen(primary);
        // Undoes the vertical padding in g.text, so that the line is centred in the full height of
        // the row.
        painter->drawText(g.text.adjusted(0, -kPadding, 0, kPadding), Qt::AlignLeft | Qt::AlignVCenter,
                          index.data().toString());
        painter->restore();
        return;
    }

    const QFont titleFont = headline(base);
    // Same call as in sizeHint(); other arguments here could give more lines than the row has room
    // for.
    const QStringList lines = titleLines(index.data().toString(), titleFont, g.text.width(),
                                         index.data(NoteChoiceListModel::TitleLinesRole).toInt());
    const QString detail = index.data(NoteChoiceListModel::DetailRole).toString();
    const int titleHeight = int(lines.size()) * QFontMetrics(titleFont).lineSpacing();
    const int blockHeight = titleHeight + (detail.isEmpty() ? 0 : kLineGap + QFontMetrics(detailFont(base)).height());
    // Centres title and detail as one block. In a row of 46, raised by its bar, a block of 18
    // starts 14 below the top.
    int y = area.top() + (area.height() - blockHeight) / 2;

    painter->setFont(titleFont);
    painter->setPen(primary);
    for (const QString& line : lines) {
        painter->drawText(QRect(g.text.left(), y, g.text.width(), QFontMetrics(titleFont).lineSpacing()),
                          Qt::AlignLeft | Qt::AlignVCenter, line);
        y += QFontMetrics(titleFont).lineSpacing();
    }
    if (!detail.isEmpty()) {
        const QFont font = detailFont(base);
        painter->setFont(font);
        painter->setPen(secondary);
        const QFontMetrics metrics(font);
        // After the loop y is the bottom of the last title line, so the detail needs only the gap
        // added.
        painter->drawText(QRect(g.text.left(), y + kLineGap, g.text.width(), metrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(detail, Qt::ElideRight, g.text.width()));
    }
    if (g.trailing.isValid()) {
        painter->setFont(trailingFont(base));
        painter->setPen(secondary);
        painter->drawText(g.trailing, Qt::AlignRight | Qt::AlignVCenter,
                          index.data(NoteChoiceListModel::TrailingRole).toString());
    }
    painter->restore();
}

} // namespace pellora
