#pragma once

#include <QWidget>

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace pellora {

class MainWindowModel;
class Settings;
class SidebarItem;

// The first column of the main window: Library (with the Sort menu), AI Chat, the tags in use
// with their counts, and Deleted Notes with the number of notes in it. Selecting a row selects
// that sidebar item in the window model; the two collapsible sections remember their state.
class SidebarView : public QWidget {
    Q_OBJECT
public:
    SidebarView(MainWindowModel& window, Settings& settings, QWidget* parent = nullptr);

    QTreeWidget* tree() const { return m_tree; }
    QComboBox* sortPicker() const { return m_sort; }
    // The row selecting that item; none when the sidebar does not show it.
    QTreeWidgetItem* rowFor(const SidebarItem& item) const;
    // The count a row shows at its trailing edge ("" for none).
    static QString countOf(const QTreeWidgetItem& row);

private:
    void rebuildTags();
    void refreshDeletedBadge();
    void showSelection();

    MainWindowModel& m_window;
    Settings& m_settings;
    QTreeWidget* m_tree = nullptr;
    QComboBox* m_sort = nullptr;
    QTreeWidgetItem* m_library = nullptr;
    QTreeWidgetItem* m_tags = nullptr;
    QTreeWidgetItem* m_deleted = nullptr;
    bool m_updating = false;
};

} // namespace pellora
