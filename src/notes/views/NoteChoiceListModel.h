#pragma once

#include "notes/NoteChoiceRow.h"

#include <QAbstractListModel>

#include <vector>

namespace pellora {

// The rows of a note-choosing sheet as a Qt list model. Only choosable rows can be selected; the
// accessible text of a row is all it says, so a screen reader reads the preview and count too.
class NoteChoiceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        DetailRole,
        TrailingRole,
        BarColorRole,    // QColor; invalid for none
        TitleLinesRole,
    };

    explicit NoteChoiceListModel(QObject* parent = nullptr);

    void setRows(std::vector<NoteChoiceRow> rows);
    const std::vector<NoteChoiceRow>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<NoteChoiceRow> m_rows;
};

} // namespace pellora
