#include "app/views/NoteListColumn.h"

#include "app/MainWindowModel.h"
#include "app/NoteListModel.h"
#include "app/views/NoteContextMenu.h"
#include "app/views/UndoNotice.h"
#include "base/views/SymbolIcon.h"
#include "base/views/WindowModal.h"
#include "notes/views/NoteRowDelegate.h"
#include "store/Note.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>

namespace pellora {

namespace {

QTreeView* makeListView(NoteListModel* model, NoteRowDelegate* delegate, const QString& name, QWidget* parent)
{
    auto* view = new QTreeView(parent);
    view->setAccessibleName(name);
    view->setModel(model);
    view->setItemDelegate(delegate);
    view->setHeaderHidden(true);
    view->setUniformRowHeights(false);
    view->setIndentation(14);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    view->setFrameShape(QFrame::NoFrame);
    view->setAnimated(false);
    return view;
}

// Asks before a step that cannot be undone: `action` is the alert's title and its destructive
// button, Cancel the default. `confirmed` runs when the user chose the action, while `column`
// exists.
void confirmDestructive(NoteListColumn* column, const QString& action, const QString& message,
                        std::function<void()> confirmed)
{
    Question question;
    question.windowTitle = action;
    question.text = action;
    question.informativeText = message;
    question.action = action;
    askQuestion(column, question, column, [confirmed = std::move(confirmed)](bool chosen) {
        if (chosen)
            confirmed();
    });
}

} // namespace

NoteListColumn::NoteListColumn(MainWindowModel& window, QWidget* parent)
    : QWidget(parent)
    , m_window(window)
{
    setObjectName(QStringLiteral("notesListColumn"));
    m_model = new NoteListModel(window, this);
    m_delegate = new NoteRowDelegate(NoteListModel::RowInputsRole, this);
    // Rows removed or moved under the current row make the view pick a neighbour: that is no
    // choice of the user's, so the window's selection stays and is shown again afterwards. Connected before
    // the views exist, so that the guard is up before their selection models react.
    auto hold = [this] { m_syncingSelection = true; };
    // The views may pick their neighbour as late as their own handling of the change: the guard
    // comes down on the next event-loop turn.
    auto release = [this] {
        if (m_releaseQueued)
            return;
        m_releaseQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            m_releaseQueued = false;
            m_syncingSelection = false;
            showSelection();
        }, Qt::QueuedConnection);
    };
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, hold);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, release);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeMoved, this, hold);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, release);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, hold);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, release);
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, hold);
    connect(m_model, &QAbstractItemModel::modelReset, this, release);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages, 1);

    m_list = makeListView(m_model, m_delegate, QStringLiteral("Notes"), this);
    m_pages->addWidget(m_list);

    m_deletedPage = new QWidget(this);
    auto* deletedLayout = new QVBoxLayout(m_deletedPage);
    deletedLayout->setContentsMargins(0, 0, 0, 8);
    m_deletedList = makeListView(m_model, m_delegate, QStringLiteral("Deleted Notes"), m_deletedPage);
    m_deletedList->setRootIsDecorated(false);
    deletedLayout->addWidget(m_deletedList, 1);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    m_emptyTrash = new QPushButton(symbolIcon(QStringLiteral("trash.slash"), this), QStringLiteral("Empty Trash"));
    m_emptyTrash->setAccessibleDescription(QStringLiteral("Removes every deleted note for good"));
    bar->addWidget(m_emptyTrash);
    bar->addSpacing(12);
    deletedLayout->addLayout(bar);
    m_pages->addWidget(m_deletedPage);
    m_list->viewport()->installEventFilter(this);
    m_deletedList->viewport()->installEventFilter(this);

    m_emptyPage = new QWidget(this);
    auto* emptyLayout = new QVBoxLayout(m_emptyPage);
    emptyLayout->addStretch();
    m_emptyTitle = new QLabel(m_emptyPage);
    QFont titleFont = m_emptyTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    m_emptyTitle->setFont(titleFont);
    m_emptyDescription = new QLabel(m_emptyPage);
    m_emptyDescription->setWordWrap(true);
    m_emptyNewNote = new QPushButton(QStringLiteral("New Note"), m_emptyPage);
    m_emptyNewNote->setAccessibleDescription(QStringLiteral("Creates a sticky note"));
    for (QWidget* widget : {static_cast<QWidget*>(m_emptyTitle), static_cast<QWidget*>(m_emptyDescription)}) {
        static_cast<QLabel*>(widget)->setAlignment(Qt::AlignCenter);
        static_cast<QLabel*>(widget)->setTextFormat(Qt::PlainText); // the search text among them
        emptyLayout->addWidget(widget);
    }
    emptyLayout->addWidget(m_emptyNewNote, 0, Qt::AlignHCenter);
    emptyLayout->addStretch();
    m_pages->addWidget(m_emptyPage);

    m_notice = new UndoNotice(window, this);
    auto* noticeRow = new QHBoxLayout;
    noticeRow->setContentsMargins(10, 10, 10, 10);
    noticeRow->addWidget(m_notice);
    layout->addLayout(noticeRow);

    connect(m_emptyNewNote, &QPushButton::clicked, this, [this] { m_window.createNote(NoteType::sticky); });
    connect(m_emptyTrash, &QPushButton::clicked, this, [this] {
        confirmDestructive(this, QStringLiteral("Empty Trash"), m_window.emptyTrashMessage(),
                           [this] { confirmEmptyTrash(); });
    });

    for (QTreeView* view : {m_list, m_deletedList}) {
        connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
            if (m_syncingSelection)
                return;
            const QString id = current.data(NoteListModel::NoteIdRole).toString();
            if (!id.isEmpty())
                m_window.setSelectedNoteId(id);
        });
        connect(view, &QTreeView::customContextMenuRequested, this,
                [this, view](const QPoint& position) { showContextMenu(view, position); });
        // In Deleted Notes a note is only deleted for good, after its confirmation.
        auto* remove = new QShortcut(QKeySequence::Delete, view, nullptr, nullptr, Qt::WidgetShortcut);
        connect(remove, &QShortcut::activated, this, [this, view] {
            if (!m_window.selectedNoteId())
                return;
            if (view == m_deletedList)
                askToDeletePermanently(*m_window.selectedNoteId());
            else
                m_window.deleteNote(*m_window.selectedNoteId());
        });
    }
    connect(m_list, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        const QString id = index.data(NoteListModel::NoteIdRole).toString();
        if (!id.isEmpty())
            m_window.setExpanded(id, true);
    });
    connect(m_list, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        const QString id = index.data(NoteListModel::NoteIdRole).toString();
        if (!id.isEmpty())
            m_window.setExpanded(id, false);
        else
            m_list->expand(index); // sections stay open
    });

    // The column follows the rows as the list model brings them up to date: at once, or for a
    // search over many notes when its answer comes.
    connect(m_model, &NoteListModel::rowsSynced, this, &NoteListColumn::refresh);
    connect(&m_window, &MainWindowModel::selectionChanged, this, &NoteListColumn::showSelection);
    refresh();
}

bool NoteListColumn::eventFilter(QObject* watched, QEvent* event)
{
    // Titles and previews wrap at the list's width: a new width gives rows new heights.
    if (event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        if (resize->size().width() != resize->oldSize().width()) {
            for (QTreeView* view : {m_list, m_deletedList})
                if (view->viewport() == watched)
                    view->doItemsLayout();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void NoteListColumn::setScale(double scale)
{
    m_delegate->setScale(scale);
    m_notice->setScale(scale);
    m_list->doItemsLayout();
    m_deletedList->doItemsLayout();
}

void NoteListColumn::refresh()
{
    const auto& item = m_window.selectedSidebarItem();
    const bool inDeleted = item && item->kind() == SidebarItem::Kind::deletedNotes;
    const bool empty = m_model->rowCount() == 0;
    if (empty) {
        m_emptyNewNote->setVisible(false);
        if (inDeleted) {
            m_emptyTitle->setText(QStringLiteral("No Deleted Notes"));
            m_emptyDescription->setText(QStringLiteral("Deleted notes will appear here for 30 days."));
        } else if (!m_model->shownSearchText().isEmpty()) {
            m_emptyTitle->setText(QStringLiteral("No Results for “%1”").arg(m_model->shownSearchText()));
            m_emptyDescription->setText(QStringLiteral("Check the spelling or try a new search."));
        } else {
            m_emptyTitle->setText(QStringLiteral("No Notes"));
            m_emptyDescription->setText(m_window.emptySectionDescription());
            m_emptyNewNote->setVisible(true);
        }
        m_pages->setCurrentWidget(m_emptyPage);
    } else {
        m_pages->setCurrentWidget(inDeleted ? m_deletedPage : static_cast<QWidget*>(m_list));
    }
    applyExpansions();
    showSelection();
}

void NoteListColumn::applyExpansions()
{
    const auto& expanded = m_window.expandedNotes();
    const int sections = m_model->rowCount();
    for (int s = 0; s < sections; ++s) {
        const QModelIndex section = m_model->index(s, 0);
        if (!section.data(NoteListModel::IsSectionRole).toBool())
            continue;
        if (!m_list->isExpanded(section))
            m_list->expand(section);
        if (expanded.isEmpty())
            continue;
        const int rows = m_model->rowCount(section);
        for (int r = 0; r < rows; ++r) {
            const QModelIndex row = m_model->index(r, 0, section);
            if (m_model->rowCount(row) == 0)
                continue;
            const bool wanted = expanded.contains(row.data(NoteListModel::NoteIdRole).toString());
            if (wanted != m_list->isExpanded(row))
                m_list->setExpanded(row, wanted);
        }
    }
}

void NoteListColumn::showSelection()
{
    QTreeView* view = m_pages->currentWidget() == m_deletedPage ? m_deletedList : m_list;
    const auto& id = m_window.selectedNoteId();
    const QModelIndex index = id ? m_model->indexOfNote(*id) : QModelIndex();
    m_syncingSelection = true;
    if (!index.isValid()) {
        // The current row goes too: a row left current (the one that moved into a deleted
        // note's place) would take a click without reporting a change.
        view->selectionModel()->clear();
    } else if (view->currentIndex() != index || !view->selectionModel()->isSelected(index)) {
        // Rows have different heights, so the view finds where a row is by measuring every row
        // between the top one shown and it, and a selection change repaints both rows. The old
        // row goes while it is still near the top shown, and the new one is selected once it is
        // shown: a note far down the list costs the rows near it, not all the rows above.
        view->selectionModel()->clear();
        view->scrollTo(index);
        view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
    m_syncingSelection = false;
}

void NoteListColumn::showContextMenu(QTreeView* view, const QPoint& position)
{
    const QString id = view->indexAt(position).data(NoteListModel::NoteIdRole).toString();
    if (id.isEmpty())
        return;
    QMenu* menu = nullptr;
    if (view == m_deletedList) {
        menu = new QMenu(this);
        QAction* restore = menu->addAction(symbolIcon(QStringLiteral("arrow.uturn.backward"), this), QStringLiteral("Restore"));
        connect(restore, &QAction::triggered, this, [this, id] { m_window.restoreNote(id); });
        QAction* purge = menu->addAction(symbolIcon(QStringLiteral("trash.slash"), this), QStringLiteral("Delete Permanently"));
        connect(purge, &QAction::triggered, this, [this, id] { askToDeletePermanently(id); });
    } else {
        menu = makeNoteContextMenu(m_window, id, this);
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(view->viewport()->mapToGlobal(position));
}

void NoteListColumn::askToDeletePermanently(const QString& noteId)
{
    confirmDestructive(this, QStringLiteral("Delete Permanently"), m_window.permanentDeleteMessage(noteId),
                       [this, noteId] { confirmPermanentDelete(noteId); });
}

void NoteListColumn::confirmEmptyTrash()
{
    m_window.emptyTrash();
}

void NoteListColumn::confirmPermanentDelete(const QString& noteId)
{
    m_window.permanentlyDelete(noteId);
}

} // namespace pellora
