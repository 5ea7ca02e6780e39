#pragma once

#include <QStyledItemDelegate>

namespace pellora {

// Paints the rows of a note-choosing sheet from NoteChoiceListModel's roles: section captions,
// the "empty" line, and choosable rows with an optional colour bar or icon, a title of one or two
// lines, one line of detail and a short trailing text.
class NoteChoiceRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit NoteChoiceRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace pellora
