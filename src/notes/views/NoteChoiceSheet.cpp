/*
 * Runs a searchable dialog in which one row is chosen. The rows come from buildRows(), the message
 * for an empty list from emptyState() and the effect of a choice from carryOut(). Changes to the
 * search text or the store end in refresh(), which replaces all rows and puts the highlight back.
 * The event filter turns arrow keys and Return into list actions, so the search field can keep the
 * focus throughout. The constructor does not fill the list; refresh() has to run once before rows
 * appear.
 */
#include "notes/views/NoteChoiceSheet.h"

#include "base/views/SymbolIcon.h"
#include "notes/views/NoteChoiceListModel.h"
#include "notes/views/NoteChoiceRowDelegate.h"
#include "store/ModelContext.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pellora {

// The context is used here only for its change signals; the sheet does not own it.
NoteChoiceSheet::NoteChoiceSheet(ModelContext& context, const QString& searchPrompt, QWidget* parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 10, 12, 12);
    outer->setSpacing(8);

    // Cancel sits where a sheet's cancelling action goes, at the leading end of the title bar.
    auto* bar = new QHBoxLayout;
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    // Return belongs to the list: no button may take it as the dialog's default.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    bar->addWidget(m_cancel);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    // A long note title is cut to the room there is instead of widening the sheet.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(m_title, 1);
    // Balances Cancel so that the title stays centred.
    bar->addSpacing(m_cancel->sizeHint().width());
    outer->addLayout(bar);

    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(searchPrompt);
    m_search->setAccessibleName(searchPrompt);
    m_search->setClearButtonEnabled(true);
    // The clear button is a child that setClearButtonEnabled() creates, so this has to come after
    // that call.
    for (QToolButton* clear : m_search->findChildren<QToolButton*>())
        clear->setAccessibleName(QStringLiteral("Clear Search"));
    m_search->installEventFilter(this);
    outer->addWidget(m_search);

    m_problem = new QLabel(this);
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setWordWrap(true);
    m_problem->setAccessibleName(QStringLiteral("Problem"));
    m_problem->hide();
    outer->addWidget(m_problem);

    m_stack = new QStackedWidget(this);
    m_model = new NoteChoiceListModel(this);
    m_list = new QListView(m_stack);
    m_list->setModel(m_model);
    // The view does not take ownership of a delegate, so the list is made its parent.
    m_list->setItemDelegate(new NoteChoiceRowDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lays the rows out again when the width changes, since titles then wrap differently.
    m_list->setResizeMode(QListView::Adjust);
    // Row heights differ by kind and number of title lines; uniform sizes would apply one row's
    // height to the whole list.
    m_list->setUniformItemSizes(false);
    m_list->setAccessibleName(QStringLiteral("Notes"));
    m_list->installEventFilter(this);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        // A copy, because chooseRow() may end in refresh(), which replaces the vector a reference
        // would point into.
        const NoteChoiceRow row = m_model->rows()[size_t(index.row())];
        chooseRow(row);
    });
    m_stack->addWidget(m_list);

    m_empty = new QWidget(m_stack);
    auto* empty = new QVBoxLayout(m_empty);
    // One part stretch above and two below place the message a third of the way down the free
    // space.
    empty->addStretch(1);
    m_emptyIcon = new QLabel(m_empty);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptyIcon);
    m_emptyTitle = new QLabel(m_empty);
    m_emptyTitle->setTextFormat(Qt::PlainText);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    QFont emptyFont = m_emptyTitle->font();
    emptyFont.setBold(true);
    emptyFont.setPointSizeF(emptyFont.pointSizeF() * 1.3);
    m_emptyTitle->setFont(emptyFont);
    empty->addWidget(m_emptyTitle);
    m_emptyDescription = new QLabel(m_empty);
    m_emptyDescription->setTextFormat(Qt::PlainText);
    m_emptyDescription->setAlignment(Qt::AlignCenter);
    m_emptyDescription->setWordWrap(true);
    m_emptyDescription->setForegroundRole(QPalette::PlaceholderText);
    empty->addWidget(m_emptyDescription);
    empty->addStretch(2);
    m_stack->addWidget(m_empty);
    outer->addWidget(m_stack, 1);

    // searchTextChanged() has to come first, so that the rows built by refresh() can reflect the
    // new text. A message about an earlier failed choice goes away with the new search.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        searchTextChanged(text);
        m_problem->hide();
        refresh();
    });
    // Rows follow the store while the sheet is open: a note edited, added or deleted elsewhere.
    connect(&context, &ModelContext::recordInserted, this, &NoteChoiceSheet::scheduleRefresh);
    connect(&context, &ModelContext::recordDeleted, this, &NoteChoiceSheet::scheduleRefresh);
    connect(&context, &ModelContext::recordChanged, this, &NoteChoiceSheet::scheduleRefresh);
    connect(&context, &ModelContext::changesDiscarded, this, &NoteChoiceSheet::scheduleRefresh);
    m_search->setFocus();
}

NoteChoiceSheet::~NoteChoiceSheet() = default;

const std::vector<NoteChoiceRow>& NoteChoiceSheet::shownRows() const
{
    return m_model->rows();
}

// Requires the row to be both current and selected, as a view can hold a current index that is not
// highlighted. The result is a copy and stays usable after the rows are replaced.
std::optional<NoteChoiceRow> NoteChoiceSheet::currentRow() const
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid() || !m_list->selectionModel()->isSelected(current))
        return std::nullopt;
    return m_model->rows()[size_t(current.row())];
}

bool NoteChoiceSheet::showsEmptyState() const
{
    return m_stack->currentWidget() == m_empty;
}

void NoteChoiceSheet::setNavigationTitle(const QString& title)
{
    // Kept apart from the label, whose text may be cut; window title and accessible names get it
    // whole.
    m_fullTitle = title;
    fitTitle();
    m_title->setAccessibleName(title);
    setWindowTitle(title);
    setAccessibleName(title);
}

void NoteChoiceSheet::fitTitle()
{
    // Uses the dialog's own width as long as the label has none.
    const int room = m_title->width() > 0 ? m_title->width() : width();
    m_title->setText(m_title->fontMetrics().elidedText(m_fullTitle, Qt::ElideRight, room));
}

void NoteChoiceSheet::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Cuts the full title anew, so widening the sheet brings characters back.
    fitTitle();
}

// Gathers a burst of store signals into one rebuild: ten changes in a row queue a single
// refresh(), which runs after the code making them has returned to the event loop. With the sheet
// as the timer's context, nothing runs once it is destroyed.
void NoteChoiceSheet::scheduleRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the rebuild, so that a change signalled during refresh() queues another
        // one.
        m_refreshQueued = false;
        refresh();
    });
}

void NoteChoiceSheet::refresh()
{
    // Keep the highlight on the same row when it is still there.
    const std::optional<NoteChoiceRow> previous = currentRow();
    std::vector<NoteChoiceRow> rows = buildRows();
    // Rows are matched by kind and note, not position, since a search or insertion shifts them. If
    // several match, the last one wins; -1 means the row is gone and nothing is highlighted.
    int keep = -1;
    for (size_t i = 0; previous && i < rows.size(); ++i)
        if (rows[i].kind == previous->kind && rows[i].noteId == previous->noteId)
            keep = int(i);
    m_model->setRows(std::move(rows));
    // Has to follow setRows(), whose model reset drops the selection. For the same reason the
    // previous row is read before it.
    setCurrent(keep);

    // Captions and placeholders do not count as choices. If there are none and emptyState()
    // returns nothing, the list stays up, so a placeholder line can still be seen.
    const bool anyChoice = std::any_of(shownRows().begin(), shownRows().end(),
                                       [](const NoteChoiceRow& row) { return row.isChoosable(); });
    const std::optional<EmptyState> empty = anyChoice ? std::nullopt : emptyState();
    if (empty) {
        m_emptyIcon->setPixmap(symbolIcon(empty->symbol, this).pixmap(40, 40));
        m_emptyTitle->setText(empty->title);
        m_emptyTitle->setAccessibleName(empty->title);
        m_emptyDescription->setText(empty->description);
        m_emptyDescription->setAccessibleName(empty->description);
        m_stack->setCurrentWidget(m_empty);
    } else {
        m_stack->setCurrentWidget(m_list);
    }
}

void NoteChoiceSheet::setCurrent(int row)
{
    if (row < 0) {
        // Drops the current index along with the selection, so that currentRow() returns nothing.
        m_list->selectionModel()->clear();
        return;
    }
    const QModelIndex index = m_model->index(row);
    // Sets current and selected together, as currentRow() demands both.
    m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_list->scrollTo(index);
}

void NoteChoiceSheet::step(int direction)
{
    const auto& rows = shownRows();
    const std::optional<NoteChoiceRow> current = currentRow();
    // Without a highlight, Down starts before the first row and Up after the last, so the first
    // row tested is an end of the list.
    int at = current ? m_list->currentIndex().row() : (direction > 0 ? -1 : int(rows.size()));
    // Passes over rows that cannot be chosen. With caption, note, caption, note and row 1 current,
    // Down skips 2 and lands on 3. At the end there is no wrapping, and the highlight stays where
    // it is.
    for (int i = at + direction; i >= 0 && i < int(rows.size()); i += direction) {
        if (rows[size_t(i)].isChoosable()) {
            setCurrent(i);
            return;
        }
    }
}

void NoteChoiceSheet::chooseCurrent()
{
    if (const std::optional<NoteChoiceRow> row = currentRow())
        chooseRow(*row);
}

void NoteChoiceSheet::chooseRow(const NoteChoiceRow& row)
{
    // A click on a caption gets this far, because captions are enabled in the model.
    if (!row.isChoosable())
        return;
    QString problem;
    if (carryOut(row, &problem)) {
        accept();
        return;
    }
    // The sheet stays open after a failure so that another row can be tried. refresh() does not
    // hide the message; the next change to the search text does.
    m_problem->setText(problem);
    m_problem->setAccessibleName(problem);
    m_problem->show();
    refresh();
}

bool NoteChoiceSheet::eventFilter(QObject* watched, QEvent* event)
{
    // The list is watched too, so that its arrow keys also go through step(). Returning true
    // consumes the key, which keeps Return from reaching the dialog; other keys go on to the
    // widget, so typing still edits the search.
    if ((watched == m_search || watched == m_list) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Down:
            step(+1);
            return true;
        case Qt::Key_Up:
            step(-1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            chooseCurrent();
            return true;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace pellora
