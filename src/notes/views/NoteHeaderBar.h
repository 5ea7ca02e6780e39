#pragma once

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QToolButton;

namespace pellora {

// The bar above the title: the note's type, the read-aloud button, the notice while it is in
// Deleted Notes, the notice while its edits cannot be saved, and the More Actions menu (filled by the pane each time it
// opens, so its labels and enabled states are current).
class NoteHeaderBar : public QWidget {
    Q_OBJECT
public:
    explicit NoteHeaderBar(std::function<void(QMenu&)> fillMenu, QWidget* parent = nullptr);

    void setNoteType(const QString& label, bool minutes);
    void setInDeletedNotes(bool deleted);
    // Empty: hidden.
    void setSaveNotice(const QString& notice);
    // "Stop Reading" while this note is read, else "Read Aloud".
    void setReading(bool reading);

    QToolButton* readAloudButton() const { return m_readAloud; }

    QToolButton* moreActionsButton() const { return m_more; }
    QMenu* moreActionsMenu() const { return m_menu; }
    QLabel* trashNotice() const { return m_trash; }
    QLabel* saveNotice() const { return m_notice; }

signals:
    void readAloudToggled();

private:
    QLabel* m_typeIcon;
    QLabel* m_type;
    QLabel* m_trash;
    QLabel* m_notice;
    QToolButton* m_readAloud;
    QToolButton* m_more;
    QMenu* m_menu;
    std::optional<bool> m_reading; // as the button shows it; none before the first call
};

} // namespace pellora
