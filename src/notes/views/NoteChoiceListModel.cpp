/*
 * Serves a vector of NoteChoiceRow to a Qt view as a flat list. setRows() replaces the whole
 * content, data() maps each role to a field of the row, and flags() decides what can be selected.
 * Since setRows() resets the model, a view loses its current index and selection, and the caller
 * has to restore them.
 */
#include "notes/views/NoteChoiceListModel.h"

#include "base/LiteralText.h"
#include "base/views/SymbolIcon.h"

#include <utility>

namespace pellora {

NoteChoiceListModel::NoteChoiceListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void NoteChoiceListModel::setRows(std::vector<NoteChoiceRow> rows)
{
    // The rows may change only between these two calls; views drop their stored indexes around
    // them.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int NoteChoiceListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant NoteChoiceListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const NoteChoiceRow& row = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case Qt::AccessibleTextRole:
        return row.accessibleText();
    case Qt::ToolTipRole:
        return plainTextToolTip(row.accessibleText());
    case Qt::DecorationRole:
        // An empty variant tells the delegate to reserve no room for an icon.
        return row.symbol.isEmpty() ? QVariant() : QVariant(symbolIcon(row.symbol));
    case KindRole:
        return int(row.kind);
    case DetailRole:
        return row.detail;
    case TrailingRole:
        return row.trailing;
    case BarColorRole:
        // Without a bar this is an invalid colour inside a valid variant, so readers must test
        // QColor::isValid().
        return row.bar.value_or(QColor());
    case TitleLinesRole:
        return row.titleLines;
    default:
        return {};
    }
}

Qt::ItemFlags NoteChoiceListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return Qt::NoItemFlags;
    // Captions stay enabled so that they read normally; only choosable rows take the selection.
    if (m_rows[size_t(index.row())].isChoosable())
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

} // namespace pellora
