#pragma once

#include <QList>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace pellora {

class FlowLayout;
class NewNoteSheetModel;

// The Tags section of the new-note sheet: the field with its plus button, the existing tags
// that match what is typed, and the chosen tags as removable chips.
class NewNoteTagsSection : public QWidget {
    Q_OBJECT
public:
    explicit NewNoteTagsSection(NewNoteSheetModel& model, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QToolButton* addButton() const { return m_add; }
    QWidget* suggestionList() const { return m_suggestions; }
    const QList<QPushButton*>& suggestionButtons() const { return m_suggestionButtons; }
    const QList<QToolButton*>& removeButtons() const { return m_removeButtons; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void rebuildSuggestions();
    void rebuildChips();

    NewNoteSheetModel& m_model;
    QLineEdit* m_field;
    QToolButton* m_add;
    QWidget* m_suggestions;
    QVBoxLayout* m_suggestionRows;
    QWidget* m_chips;
    FlowLayout* m_chipFlow;
    QStringList m_shownSuggestions;
    QStringList m_shownTags;
    QList<QPushButton*> m_suggestionButtons;
    QList<QToolButton*> m_removeButtons;
};

} // namespace pellora
