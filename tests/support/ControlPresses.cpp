/*
 * Builds the list of ways to press a button, each a name paired with a callable, so that one test
 * body can run them in turn. The accessible way looks the button's actions up at the moment of the
 * press.
 */
#include "support/ControlPresses.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QTest>

namespace pellora::test {

namespace {

// What a screen reader does to "activate" a control: the first of its actions that acts.
void doAccessibleAction(QAbstractButton& button)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button);
    QAccessibleActionInterface* actions = accessible != nullptr ? accessible->actionInterface() : nullptr;
    if (actions == nullptr)
        return;
    // Only the first match in the control's own order runs: a button that lists both Toggle and
    // Press is acted on once, not twice.
    for (const QString& name : actions->actionNames()) {
        if (name == QAccessibleActionInterface::pressAction() || name == QAccessibleActionInterface::toggleAction()
            || name == QAccessibleActionInterface::showMenuAction()) {
            actions->doAction(name);
            return;
        }
    }
}

} // namespace

std::vector<ControlPress> pressWays()
{
    return {
        {"a click", [](QAbstractButton& button) { button.click(); }},
        {"Space", [](QAbstractButton& button) {
             button.setFocus(Qt::TabFocusReason);
             QTest::keyClick(&button, Qt::Key_Space);
         }},
        {"its accessible action", [](QAbstractButton& button) { doAccessibleAction(button); }},
    };
}

} // namespace pellora::test
