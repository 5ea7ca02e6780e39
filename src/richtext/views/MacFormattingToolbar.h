#pragma once

#include "richtext/NoteTextStyle.h"
#include "richtext/editing/FormattingAction.h"
#include "richtext/editing/FormattingState.h"

#include <QColor>
#include <QWidget>

#include <map>
#include <vector>

class QAction;
class QScrollArea;
class QToolButton;

namespace pellora {

// The strip of formatting buttons above the editor. It shows a FormattingState that its host
// keeps up to date and reports what the user picks; it never touches the text. The keyboard
// shortcuts (Ctrl+B/I/U, Ctrl+] and Ctrl+[, Ctrl+Z and Ctrl+Shift+Z, and with the text-style
// menu Ctrl+Alt+1/2/0) work in the toolbar's window while it is shown; Undo and Redo reach the
// host by keyboard even while their buttons show as disabled.
class MacFormattingToolbar : public QWidget {
    Q_OBJECT
public:
    // Without a text-style menu for the new-note sheet.
    explicit MacFormattingToolbar(bool withTextStyleMenu, QWidget* parent = nullptr);

    void setFormattingState(const FormattingState& state);
    const FormattingState& formattingState() const { return m_state; }

    QToolButton* button(FormattingAction action) const;
    QToolButton* textStyleMenuButton() const { return m_styleButton; }
    // Shown while the strip is too narrow for every button; its menu offers those cut off.
    QToolButton* overflowButton() const { return m_more; }
    // The buttons the strip cuts off (their symbol wholly or in part) at its current width, in order.
    std::vector<FormattingAction> overflowActions() const;

signals:
    void actionTriggered(pellora::FormattingAction action);
    void textStyleChosen(pellora::NoteTextStyle style);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isCutOff(const QToolButton& shown) const;
    void fillOverflowMenu();
    void updateOverflowButton();
    void addShortcut(FormattingAction action);
    void refresh();
    static bool isActive(FormattingAction action, const FormattingState& state);
    static bool isEnabled(FormattingAction action, const FormattingState& state);

    FormattingState m_state;
    std::map<FormattingAction, QToolButton*> m_buttons;
    std::vector<FormattingAction> m_order; // of the buttons in the strip
    QScrollArea* m_scroll = nullptr;
    QToolButton* m_more = nullptr;
    QToolButton* m_styleButton = nullptr;
    std::map<NoteTextStyle, QAction*> m_styleActions;
    // Each button's colour and whether it shows as on, as last drawn: a button is drawn again
    // only when they change (cleared when the palette or style changes).
    std::map<FormattingAction, std::pair<QRgb, bool>> m_drawnLooks;
};

} // namespace pellora
