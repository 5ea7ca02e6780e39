"""What a screen-reader user meets in one window, checked over its whole accessibility tree:

- every control has a name;
- no value hides behind its caption: a label showing a value ("12") is not named like the caption
  beside it ("Notes Count"), or a screen reader hears the caption twice and never the value;
- every pressable control acts on its accessible action: each enabled one offers an action, a
  control offering Show Menu shows a menu, a menu button named by the scenario opens its menu on
  Press, and an unchecked check box or toggle is checked by its action (and a one-of-many choice,
  such as the colour swatches, then shows that choice alone). A scenario may name what a control's
  action must bring about besides (`effects`: the stored setting of a segmented choice), since a
  control shown checked may still have done nothing. What a check changes it puts back.
"""

import pyatspi

from pellora_e2e import UNNAMED_ROLES_ALLOWED, Node, ScenarioFailure

# Roles a user presses, toggles or opens.
PRESSABLE_ROLES = {"push button", "toggle button", "check box", "radio button", "page tab", "combo box", "menu item"}
CHECKABLE_ROLES = {"check box", "toggle button", "radio button"}
# The actions that do something (a control offering only SetFocus does nothing when activated).
ACTING = {"Press", "Toggle", "ShowMenu", "Click", "Activate"}
# How long an action may take to show its effect.
ACTION_TIMEOUT = 5.0


def audit(app, window, menu_buttons=(), effects=None):
    """Fails the scenario with every fault found in `window`, each on a line. `effects` maps a
    checkable control's name to (what, condition): after its action checks it, the condition must
    come true."""
    problems = (unnamed_controls(window) + hidden_values(window)
                + silent_controls(app, window, menu_buttons, effects or {}))
    if problems:
        raise ScenarioFailure(f"accessibility faults in {window.name!r}:\n  " + "\n  ".join(problems))


def showing(window):
    for node in window.walk():
        try:
            if node is window or node.is_showing():
                yield node
        except Exception:  # gone while we walked
            continue


def unnamed_controls(window):
    return [f"{node.role} without a name" for node in showing(window)
            if node.role not in UNNAMED_ROLES_ALLOWED and not node.name.strip()]


def hidden_values(window):
    """Two labels side by side with one name: the value beside a caption carries the caption's name."""
    problems = []
    for parent in showing(window):
        names = [child.name for child in parent.children() if child.role == "label" and child.name.strip()
                 and _showing(child)]
        for name in sorted({name for name in names if names.count(name) > 1}):
            problems.append(f"{names.count(name)} labels named {name!r}: the value beside the caption is never heard")
    return problems


def silent_controls(app, window, menu_buttons, effects):
    problems = []
    controls = [node for node in showing(window) if node.role in PRESSABLE_ROLES and node.is_enabled()]
    for node in controls:
        if not ACTING.intersection(node.actions()):
            problems.append(f"{node.role} {node.name!r} offers no action, only {node.actions()}")
    for node in controls:
        if node.role == "push button" and "ShowMenu" in node.actions():
            fault = _menu_fault(app, lambda: node.do("ShowMenu"))
            if fault:
                problems.append(f"{node.name!r}: its Show Menu action {fault}")
    for name in menu_buttons:
        button = window.find(role="push button", name=name)
        if button is None:
            problems.append(f"no menu button {name!r}")
        else:
            fault = _menu_fault(app, lambda: button.do())
            if fault:
                problems.append(f"{name!r}: its accessible action {fault}")
    # Acting on one may rebuild the others (the swatches after a colour is chosen): each is looked
    # up again by its role and name.
    checkables = [(node.role, node.name) for node in controls if node.role in CHECKABLE_ROLES]
    for role, name in checkables:
        node = _find(window, role, name)
        if node is not None and node.is_enabled() and not _checked(node):
            problems.extend(_toggle_problems(app, window, node, effects.get(name)))
    return problems


def _showing(node):
    try:
        return node.is_showing()
    except Exception:
        return False


def _siblings(node):
    parent = node.acc.parent
    return Node(parent).children() if parent is not None else []


def _checked(node):
    return node.states().contains(pyatspi.STATE_CHECKED)


def _menu_fault(app, action):
    """None when the action shows a menu (closed again with Escape), else what went wrong."""
    try:
        app.open_menu_with(action, within=ACTION_TIMEOUT)
    except ScenarioFailure:
        return "shows no menu"
    except Exception:  # the screen reader's call got no answer: the app was stuck inside it
        return "never answers the screen reader"
    app.press("Escape")
    app.settle(0.3)
    return None


def _find(window, role, name):
    return window.find(role=role, name=name)


def _wait(app, condition, timeout=ACTION_TIMEOUT):
    try:
        app.wait_until(condition, "an action's effect", timeout=timeout)
        return True
    except ScenarioFailure:
        return False


def _toggle_problems(app, window, node, effect=None):
    """Acts on an unchecked checkable control; it must become checked, and in a one-of-many choice
    the earlier choice must clear; the effect named for it, if any, must follow. Then puts things
    back as they were."""
    role, name = node.role, node.name
    siblings = [child for child in _siblings(node) if child.role == role and child.name != name]
    chosen = [child.name for child in siblings if _checked(child)]
    choice = len(chosen) == 1
    try:
        node.do(_acting_action(node))
    except Exception as error:  # the call never answered
        return [f"{role} {name!r}: its accessible action never answered ({error})"]

    def checked(wanted_name, wanted=True):
        current = _find(window, role, wanted_name)
        return current is not None and _checked(current) == wanted

    problems = []
    if not _wait(app, lambda: checked(name)):
        return [f"{role} {name!r}: its accessible action leaves it unchecked"]
    if choice and not _wait(app, lambda: checked(chosen[0], False)):
        problems.append(f"{role} {name!r}: its action checks it but {chosen[0]!r} stays chosen too, so nothing was chosen")
    if effect is not None and not _wait(app, effect[1]):
        problems.append(f"{role} {name!r}: its action checks it but {effect[0]} never happens")
    # Put it back.
    restore = _find(window, role, chosen[0] if choice else name)
    if restore is not None:
        restore.do(_acting_action(restore))
        _wait(app, lambda: checked(chosen[0]) if choice else checked(name, False))
    return problems


def _acting_action(node):
    for action in node.actions():
        if action in ACTING:
            return action
    return None
