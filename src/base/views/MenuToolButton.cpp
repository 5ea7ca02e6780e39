#include "base/views/MenuToolButton.h"

#include <QAccessibleWidget>
#include <QMenu>
#include <QTimer>

namespace pellora {

namespace {

// The button's text as a reader hears it: "&&" is a literal "&", a single "&" marks a mnemonic.
QString withoutMnemonicMarks(const QString& text)
{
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

QAccessibleInterface* menuToolButtonInterface(const QString& className, QObject* object)
{
    if (className != QLatin1String(MenuToolButton::staticMetaObject.className()))
        return nullptr;
    return new MenuToolButtonAccessible(static_cast<MenuToolButton*>(object));
}

} // namespace

MenuToolButton::MenuToolButton(QWidget* parent)
    : QToolButton(parent)
{
    // Once, on the GUI thread, before any of these buttons is asked for its interface.
    static const bool installed = [] {
        QAccessible::installFactory(menuToolButtonInterface);
        return true;
    }();
    Q_UNUSED(installed);
}

void MenuToolButton::popUpMenu()
{
    if (menu() == nullptr || menu()->isVisible())
        return;
    menu()->popup(mapToGlobal(QPoint(0, height())));
}

} // namespace pellora
