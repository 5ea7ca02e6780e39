/*
 * Gives a tool button with a menu an accessible interface of its own, so assistive technology can
 * name it, reach its menu and open it. The constructor installs the factory that pairs the button
 * with that interface, which keeps no state of its own and reads the live button each time. Press
 * and show-menu requests are queued on the event loop and end in click() or popUpMenu().
 */
#include "base/views/MenuToolButton.h"

#include "base/views/AccessibleFactory.h"

#include <QAccessibleWidget>
#include <QMenu>
#include <QTimer>

namespace pellora {

namespace {

// The button's text as a reader hears it: "&&" is a literal "&", a single "&" marks a mnemonic.
QString withoutMnemonicMarks(const QString& text)
{
    // A marking & is dropped and the character after it taken as it stands, so "Cu&t && Paste"
    // becomes "Cut & Paste". An & at the very end has nothing to mark and stays.
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        result.append(text[i]);
    }
    return result;
}

class MenuToolButtonAccessible : public QAccessibleWidget {
public:
    explicit MenuToolButtonAccessible(MenuToolButton* button)
        : QAccessibleWidget(button, QAccessible::ButtonMenu)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        const QString text = QAccessibleWidget::text(kind);
        if (kind == QAccessible::Name && text.isEmpty())
            return withoutMnemonicMarks(button()->text());
        return text;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.hasPopup = true;
        state.pressed = button()->isDown();
        return state;
    }

    // The menu is the button's one child, so a screen reader (and a test) finds its items there.
    int childCount() const override { return button()->menu() != nullptr ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        QMenu* menu = button()->menu();
        return index == 0 && menu != nullptr ? QAccessible::queryAccessibleInterface(menu) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        QMenu* menu = button()->menu();
        return menu != nullptr && child != nullptr && child->object() == menu ? 0 : -1;
    }

    QStringList actionNames() const override
    {
        QStringList names = QAccessibleWidget::actionNames();
        if (widget()->isEnabled())
            names = QStringList {pressAction(), showMenuAction()} + names;
        return names;
    }

    void doAction(const QString& action) override
    {
        MenuToolButton* target = button();
        if (!target->isEnabled())
            return;
        // Later, so the screen reader has its answer before anything opens.
        if (action == pressAction()) {
            // The button is the timer's context, so the call is dropped if the button is destroyed
            // before it runs. The lambda holds the button and not this interface, whose life may
            // end sooner.
            QTimer::singleShot(0, target, [target] {
                if (target->popupMode() == QToolButton::InstantPopup)
                    target->popUpMenu();
                else
                    target->click();
            });
        } else if (action == showMenuAction()) {
            QTimer::singleShot(0, target, [target] { target->popUpMenu(); });
        } else {
            QAccessibleWidget::doAction(action);
        }
    }

private:
    MenuToolButton* button() const { return static_cast<MenuToolButton*>(widget()); }
};

} // namespace

MenuToolButton::MenuToolButton(QWidget* parent)
    : QToolButton(parent)
{
    installAccessibleFactoryOnce<MenuToolButton, MenuToolButtonAccessible>();
}

void MenuToolButton::popUpMenu()
{
    if (menu() == nullptr || menu()->isVisible())
        return;
    // popup() returns at once, where exec() would block until the menu closes. The point asked for
    // is the button's lower left corner.
    menu()->popup(mapToGlobal(QPoint(0, height())));
}

} // namespace pellora
