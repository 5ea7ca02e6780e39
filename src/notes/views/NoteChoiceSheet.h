#pragma once

#include "notes/NoteChoiceRow.h"

#include <QDialog>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

namespace pellora {

class ModelContext;
class NoteChoiceListModel;

// The frame the note-choosing sheets share: a title with Cancel, a search field, the list of rows
// and a line for a refused choice. Window-modal. The rows come from the subclass and are built
// again when the search text or the store changes. Keyboard: Up and Down move through the
// choosable rows (also from the search field), Return chooses, Escape cancels; a click chooses.
class NoteChoiceSheet : public QDialog {
    Q_OBJECT
public:
    ~NoteChoiceSheet() override;

    QLineEdit* searchField() const { return m_search; }
    QListView* list() const { return m_list; }
    QPushButton* cancelButton() const { return m_cancel; }
    QLabel* titleLabel() const { return m_title; }
    // The whole title; the label may show it cut short.
    const QString& navigationTitle() const { return m_fullTitle; }
    QLabel* problemLabel() const { return m_problem; }
    // The rows as last built.
    const std::vector<NoteChoiceRow>& shownRows() const;
    // The highlighted row; none before the user moves to one.
    std::optional<NoteChoiceRow> currentRow() const;
    // True while the empty-state view covers the list.
    bool showsEmptyState() const;

    // Builds the rows again from the store (also done by itself after store changes).
    void refresh();
    // Moves the highlight to the next choosable row down (+1) or up (-1).
    void step(int direction);
    // Chooses the highlighted row, if any.
    void chooseCurrent();
    void chooseRow(const NoteChoiceRow& row);

protected:
    struct EmptyState {
        QString symbol;
        QString title;
        QString description;
    };

    NoteChoiceSheet(ModelContext& context, const QString& searchPrompt, QWidget* parent);

    void setNavigationTitle(const QString& title);
    virtual void searchTextChanged(const QString& text) = 0;
    virtual std::vector<NoteChoiceRow> buildRows() = 0;
    // Carries the choice out; false with `problem` set when it was refused (the sheet stays open).
    virtual bool carryOut(const NoteChoiceRow& row, QString* problem) = 0;
    // What to show instead of the list when no row can be chosen; none keeps the list.
    virtual std::optional<EmptyState> emptyState() const { return std::nullopt; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRefresh();
    void fitTitle();
    void setCurrent(int row);

    QString m_fullTitle;
    QLabel* m_title = nullptr;
    QPushButton* m_cancel = nullptr;
    QLineEdit* m_search = nullptr;
    QLabel* m_problem = nullptr;
    QStackedWidget* m_stack = nullptr;
    QListView* m_list = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyDescription = nullptr;
    NoteChoiceListModel* m_model = nullptr;
    bool m_refreshQueued = false;
};

} // namespace pellora
