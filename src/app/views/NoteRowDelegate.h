#pragma once

#include <QStyledItemDelegate>

namespace pellora {

// Paints the rows of the note list from NoteListModel's roles: bold section headers, and note
// rows with their colour, title, date, one line of preview and pin and star marks. Painting rows
// instead of placing a widget per row keeps lists of thousands of notes fast.
class NoteRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit NoteRowDelegate(QObject* parent = nullptr);

    // The note text size divided by 15, never below 1: headers and rows grow with the text.
    void setScale(double scale) { m_scale = scale; }
    double scale() const { return m_scale; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    double m_scale = 1.0;
};

} // namespace pellora
