/*
 * Builds the sidebar tree and keeps it in step with the window model and the settings. A row
 * carries its item's stored value as data; choosing the row turns that value back into a
 * SidebarItem for the window model, whose change signal leads to showSelection(), which finds the
 * row again by the same value. m_updating marks changes the code makes to the tree itself, so that
 * they are not taken for the user's choice. Note changes rebuild the tag rows and the deleted
 * count, while the sort order and the expanded sections are read from and written to the settings.
 */
#include "app/views/SidebarView.h"

#include "app/MainWindowModel.h"
#include "app/SidebarItem.h"
#include "base/Settings.h"
#include "base/views/SymbolIcon.h"

#include <QComboBox>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

namespace pellora {

namespace {

// Set only on rows that stand for a sidebar item. Headings, the Sort row and the "No tags yet" row
// lack it, and that is how the selection code tells them apart.
constexpr int storedValueRole = Qt::UserRole + 1;
constexpr int countRole = Qt::UserRole + 2; // text drawn at the row's trailing edge
constexpr int badgeRole = Qt::UserRole + 3; // the count sits on a capsule
constexpr int secondaryRole = Qt::UserRole + 4; // a section's title or a note about the section, in grey

// Draws a row's count at its trailing edge, in a secondary colour or on a capsule; a secondary
// row's text in the palette's grey as it is when painted, so it follows a switch of look.
class CountDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The base paint() calls this on its own copy of the option, so the grey reaches the row's
    // label but not the count drawn afterwards.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.data(secondaryRole).toBool())
            option->palette.setColor(QPalette::Text, option->palette.color(QPalette::PlaceholderText));
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const QString count = index.data(countRole).toString();
        if (count.isEmpty())
            return;
        painter->save();
        QFont font = option.font;
        font.setPointSizeF(font.pointSizeF() * 0.85);
        painter->setFont(font);
        const QFontMetrics metrics(font);
        const int width = metrics.horizontalAdvance(count) + (index.data(badgeRole).toBool() ? 12 : 0);
        const int height = metrics.height() + 4;
        // The box ends 8 pixels short of the row's right edge. A count 24 wide on a capsule makes
        // the box 36 wide, so with right() at 199 it starts at 155; without the capsule it starts
        // at 167.
        const QRect box(option.rect.right() - width - 8, option.rect.center().y() - height / 2, width, height);
        QColor text = option.palette.color(QPalette::PlaceholderText);
        if (index.data(badgeRole).toBool()) {
            QColor fill = option.palette.color(QPalette::WindowText);
            fill.setAlphaF(0.1f);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(fill);
            painter->drawRoundedRect(box, height / 2.0, height / 2.0);
            text = option.palette.color(QPalette::WindowText);
        }
        // Comes after the capsule's choice of colour so that a selected row's highlight colour
        // wins in both cases.
        if (option.state.testFlag(QStyle::State_Selected))
            text = option.palette.color(QPalette::HighlightedText);
        painter->setPen(text);
        painter->drawText(box, Qt::AlignCenter, count);
        painter->restore();
    }
};

// With a null parent the row belongs to no tree until the caller adds it with addTopLevelItem, as
// the constructor does for AI Chat and Deleted Notes.
QTreeWidgetItem* addRow(QTreeWidgetItem* parent, const SidebarItem& item, const QWidget* widget)
{
    auto* row = new QTreeWidgetItem(parent, {item.label()});
    row->setIcon(0, symbolIcon(item.symbol(), widget));
    row->setData(0, storedValueRole, item.storedValue());
    row->setData(0, Qt::AccessibleTextRole, item.label());
    return row;
}

QTreeWidgetItem* addSection(QTreeWidget* tree, const QString& title)
{
    auto* section = new QTreeWidgetItem(tree, {title});
    // Enabled but not selectable: the heading can be expanded and collapsed, yet never highlights
    // as a chosen row.
    section->setFlags(Qt::ItemIsEnabled);
    QFont font = section->font(0);
    font.setBold(true);
    section->setFont(0, font);
    section->setData(0, secondaryRole, true);
    return section;
}

QString countText(int count)
{
    return QString::number(count);
}

} // namespace

SidebarView::SidebarView(MainWindowModel& window, Settings& settings, QWidget* parent)
    : QWidget(parent)
    , m_window(window)
    , m_settings(settings)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QStringLiteral("sidebar"));
    m_tree->setAccessibleName(QStringLiteral("Sidebar"));
    m_tree->setColumnCount(1);
    m_tree->setHeaderHidden(true);
    // The view does not take ownership of a delegate, so the tree is made its parent to have it
    // deleted.
    m_tree->setItemDelegate(new CountDelegate(m_tree));
    m_tree->setRootIsDecorated(true);
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setIndentation(12);
    layout->addWidget(m_tree);

    m_library = addSection(m_tree, QStringLiteral("Library"));
    const auto& library = SidebarItem::libraryItems();
    // The first four library items go above the Sort row and library[4] below it, so
    // libraryItems() needs at least five entries and their order decides the layout.
    for (int i = 0; i < 4; ++i)
        addRow(m_library, library[std::size_t(i)], this);
    auto* sortRow = new QTreeWidgetItem(m_library);
    sortRow->setFlags(Qt::ItemIsEnabled);
    sortRow->setData(0, Qt::AccessibleTextRole, QStringLiteral("Sort"));
    sortRow->setIcon(0, symbolIcon(QStringLiteral("arrow.up.arrow.down"), this));
    // Made without a parent because setItemWidget below hands it to the tree.
    m_sort = new QComboBox;
    m_sort->setAccessibleName(QStringLiteral("Sort"));
    m_sort->setToolTip(QStringLiteral("Sort"));
    // The second argument is the value kept in the settings; showSort finds the entry by it, so
    // changing one orphans a sort order already stored.
    m_sort->addItem(QStringLiteral("Date Edited"), QStringLiteral("edited"));
    m_sort->addItem(QStringLiteral("Date Created"), QStringLiteral("created"));
    m_sort->addItem(QStringLiteral("Title"), QStringLiteral("title"));
    m_tree->setItemWidget(sortRow, 0, m_sort);
    addRow(m_library, library[4], this);

    // AI Chat and Deleted Notes stand alone, between and after the sections.
    m_tree->addTopLevelItem(addRow(nullptr, SidebarItem::chat(), this));
    m_tags = addSection(m_tree, QStringLiteral("Tags"));
    m_deleted = addRow(nullptr, SidebarItem::deletedNotes(), this);
    m_tree->addTopLevelItem(m_deleted);

    m_tree->expandAll();
    // The saved states are applied before the two signals are connected; otherwise expandAll()
    // would write "expanded" over them.
    m_library->setExpanded(m_settings.sidebarLibraryExpanded());
    m_tags->setExpanded(m_settings.sidebarTagsExpanded());
    connect(m_tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (item == m_library)
            m_settings.setSidebarLibraryExpanded(true);
        else if (item == m_tags)
            m_settings.setSidebarTagsExpanded(true);
    });
    connect(m_tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        if (item == m_library)
            m_settings.setSidebarLibraryExpanded(false);
        else if (item == m_tags)
            m_settings.setSidebarTagsExpanded(false);
    });

    auto showSort = [this] {
        const int index = m_sort->findData(m_settings.notesListSort());
        // An unknown stored value gives findData = -1, and max(-1, 0) shows the first entry, "Date
        // Edited". With the signals blocked, that fallback is not written back over the setting.
        const QSignalBlocker blocker(m_sort);
        m_sort->setCurrentIndex(std::max(index, 0));
    };
    showSort();
    connect(m_sort, &QComboBox::currentIndexChanged, this,
            [this] { m_settings.setNotesListSort(m_sort->currentData().toString()); });
    // Follows a sort order changed elsewhere, so the picker does not go stale.
    connect(&m_settings, &Settings::changed, this, [showSort](const QString& key) {
        if (key == SettingsKey::notesListSort)
            showSort();
    });

    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        // The current item is null when nothing is current any more; that must not change the
        // model's selection.
        if (m_updating || current == nullptr)
            return;
        const QVariant stored = current->data(0, storedValueRole);
        if (stored.isValid())
            m_window.setSelectedSidebarItem(SidebarItem::fromStoredValue(stored.toString()));
    });
    connect(&m_window, &MainWindowModel::notesChanged, this, [this] {
        rebuildTags();
        refreshDeletedBadge();
    });
    connect(&m_window, &MainWindowModel::sidebarItemChanged, this, &SidebarView::showSelection);
    // The signals report changes only, so the first state is filled in by hand.
    rebuildTags();
    refreshDeletedBadge();
    showSelection();
}

// Reads the same role that CountDelegate paints, so the result matches the text on the row.
QString SidebarView::countOf(const QTreeWidgetItem& row)
{
    return row.data(0, countRole).toString();
}

QTreeWidgetItem* SidebarView::rowFor(const SidebarItem& item) const
{
    const QString stored = item.storedValue();
    // The iterator also visits rows inside the sections, and the first match wins. A row without a
    // stored value converts to an empty string too, hence the extra check that the value is valid.
    for (QTreeWidgetItemIterator it(m_tree); *it != nullptr; ++it)
        if ((*it)->data(0, storedValueRole).toString() == stored && (*it)->data(0, storedValueRole).isValid())
            return *it;
    return nullptr;
}

void SidebarView::rebuildTags()
{
    const auto tags = m_window.tagCounts();
    // Must be set before the rows go: removing the current one can make the tree move to a
    // neighbour and signal it, which would select another sidebar item in the window model.
    m_updating = true;
    qDeleteAll(m_tags->takeChildren());
    if (tags.empty()) {
        auto* none = new QTreeWidgetItem(m_tags, {QStringLiteral("No tags yet")});
        none->setFlags(Qt::ItemIsEnabled);
        none->setData(0, secondaryRole, true);
    }
    for (const TagCount& tag : tags) {
        QTreeWidgetItem* row = addRow(m_tags, SidebarItem::tag(tag.name), this);
        row->setData(0, countRole, countText(tag.count));
        // One pass: a tag's name is the user's text and may hold "%1" itself.
        row->setData(0, Qt::AccessibleTextRole,
                     QStringLiteral("%1, %2 note%3")
                         .arg(tag.name, QString::number(tag.count), tag.count == 1 ? QString() : QStringLiteral("s")));
    }
    // The flag is a plain bool, not a counter, and showSelection() sets and clears it for itself,
    // so the rebuild has to be finished first. That call then restores the highlight lost with the
    // old rows.
    m_updating = false;
    showSelection();
}

void SidebarView::refreshDeletedBadge()
{
    const int count = m_window.deletedCount();
    // At zero the text is empty and CountDelegate returns before drawing, so no bare capsule
    // appears although badgeRole stays true.
    m_deleted->setData(0, countRole, count > 0 ? countText(count) : QString());
    m_deleted->setData(0, badgeRole, true);
    m_deleted->setData(0, Qt::AccessibleTextRole,
                       count > 0 ? QStringLiteral("Deleted Notes, %1").arg(count) : QStringLiteral("Deleted Notes"));
}

void SidebarView::showSelection()
{
    // The row is null both when the model has no selected item and when the item has no row here.
    const auto& item = m_window.selectedSidebarItem();
    QTreeWidgetItem* row = item ? rowFor(*item) : nullptr;
    m_updating = true;
    // A selected tag that no note carries any more has no row: nothing is highlighted.
    m_tree->setCurrentItem(row);
    // The current item and the highlighted selection are separate in Qt, so the highlight is
    // cleared explicitly.
    if (row == nullptr)
        m_tree->clearSelection();
    m_updating = false;
}

} // namespace pellora
