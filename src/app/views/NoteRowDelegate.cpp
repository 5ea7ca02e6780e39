/*
 * Draws list rows by hand from the model's roles, branching once on whether the row is a section
 * heading or a note. sizeHint and paint multiply their base pixel sizes by the same m_scale, so a
 * change to a font size here needs a matching look at the row heights. For a note the style paints
 * the background and selection first, and the stripe and texts go over it. setScale only stores
 * the number and tells no view.
 */
#include "app/views/NoteRowDelegate.h"

#include "app/NoteListModel.h"
#include "base/Color.h"

#include <QApplication>
#include <QPainter>

namespace pellora {

NoteRowDelegate::NoteRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

QSize NoteRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int width = option.rect.width();
    if (index.data(NoteListModel::IsSectionRole).toBool())
        return {width, int(30 * m_scale)};
    // The product is cut to whole pixels: at scale 1.2 a note row is int(64.8) = 64 high and a
    // heading 36.
    return {width, int(54 * m_scale)};
}

void NoteRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    painter->save();
    const QPalette& palette = option.palette;
    const QRect area = option.rect;
    if (index.data(NoteListModel::IsSectionRole).toBool()) {
        QFont font = option.font;
        font.setBold(true);
        font.setPixelSize(int(14 * m_scale));
        painter->setFont(font);
        painter->setPen(palette.color(QPalette::WindowText));
        painter->drawText(area.adjusted(8, 2, -8, -2), Qt::AlignLeft | Qt::AlignBottom, index.data().toString());
        painter->restore();
        return;
    }

    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // initStyleOption has just filled in the row's text and icon; left there, the style would draw
    // the title once more under the one painted below.
    background.text.clear();
    background.icon = QIcon();
    QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &background, painter, option.widget);

    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    QColor secondary = text;
    secondary.setAlphaF(0.6f);

    const QColor swatch = Color::fromHex(index.data(NoteListModel::ColorRole).toString()).value_or(QColor("#fef08a"));
    const QRect stripe(area.left() + 4, area.top() + 6, 4, area.height() - 12);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(swatch);
    painter->drawRoundedRect(stripe, 2, 2);

    const QRect content = area.adjusted(16, 4, -10, -4);
    QFont titleFont = option.font;
    titleFont.setBold(true);
    titleFont.setPixelSize(int(13 * m_scale));
    QFont smallFont = option.font;
    smallFont.setPixelSize(int(11 * m_scale));

    // Pinned notes have their own section; the star is the one mark a row carries.
    const QString marks = index.data(NoteListModel::StarredRole).toBool() ? QStringLiteral("★") : QString();
    const int children = index.data(NoteListModel::ChildCountRole).toInt();
    const QString date = index.data(NoteListModel::DateTextRole).toString();

    // At scale 1 the content is 54 - 8 = 46 high, so each line gets 23; with an odd height the
    // bottom line takes the extra pixel.
    const int half = content.height() / 2;
    QRect top(content.left(), content.top(), content.width(), half);
    QRect bottom(content.left(), content.top() + half, content.width(), content.height() - half);

    painter->setFont(smallFont);
    painter->setPen(secondary);
    const QString right = (children > 0 ? QStringLiteral("%1  ").arg(children) : QString()) + marks + QStringLiteral(" ") + date;
    // Measured while the small font is set, because fontMetrics() reads the painter's current
    // font. The title gives up this width plus 8: with 300 pixels of content and 90 taken here, it
    // is elided at 202.
    const int rightWidth = painter->fontMetrics().horizontalAdvance(right);
    painter->drawText(top, Qt::AlignRight | Qt::AlignVCenter, right);

    painter->setFont(titleFont);
    painter->setPen(text);
    const QRect titleRect = top.adjusted(0, 0, -rightWidth - 8, 0);
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideRight, titleRect.width()));

    painter->setFont(smallFont);
    painter->setPen(secondary);
    painter->drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(index.data(NoteListModel::PreviewRole).toString(),
                                                        Qt::ElideRight, bottom.width()));
    painter->restore();
}

} // namespace pellora
