"""Each window as a screen reader meets it: every control named, every value heard, every pressable
control acting on its accessible action (tests/e2e/accessibility_audit.py says what is checked);
the status line's name follows what it shows, and the quick note is a window."""

import os
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accessibility_audit import audit  # noqa: E402
from integrations import show_panel_by_hot_key  # noqa: E402
from main_window import select_row  # noqa: E402
from new_note_sheet import SHEET, open_sheet_from_photo_text  # noqa: E402
from note_store import note_rows, start_with_notes  # noqa: E402
from pellora_e2e import expect  # noqa: E402

MAIN = "Pellora AI"
SETTINGS_TABS = ("General", "AI Model", "Voice", "Data", "About")


def test_the_main_window_with_a_note_open(e2e):
    app, main = start_with_notes(e2e, [("Garden", "Seeds and stakes"), ("Receipt", "coffee 3.50")])
    app.wait_until(lambda: "Garden" in note_rows(app, main), "the seeded notes")
    select_row(app, main, "Garden")
    app.wait_for(role="text", name="Note body", within=main)
    audit(app, main, menu_buttons=("More Actions", "Text style"))


def test_the_status_line_is_named_by_what_it_shows(e2e):
    app, main = start_with_notes(e2e, [("Receipt", "coffee 3.50")])
    app.wait_until(lambda: "Receipt" in note_rows(app, main), "the seeded note")
    select_row(app, main, "Receipt")
    app.press("ctrl+BackSpace", window=MAIN)
    status = app.wait_for(role="status bar", within=main)

    def announcement():
        return next((node for node in status.walk() if node.role == "label" and node.name.startswith("Note deleted")), None)

    app.wait_until(announcement, "the deletion announced on the status line")
    # The line clears after a few seconds, and its name with it: nothing stale is left to read.
    app.wait_until(lambda: announcement() is None, "the status line's name to clear with its text", timeout=20)


def stored(e2e, key, value):
    """(what, condition): the settings file holds `key` = `value`."""
    def holds():
        try:
            return f"{key}={value}" in e2e.config_file.read_text().splitlines()
        except OSError:
            return False
    return (f"{key}={value} stored", holds)


def test_every_settings_tab(e2e):
    app = e2e.launch()
    app.wait_for_window(MAIN)
    app.press("ctrl+comma", window=MAIN)
    settings = app.wait_for_window("Settings")
    # A choice list is heard by its name, its choice being its value.
    app.wait_for(role="combo box", name="Line Spacing", within=settings)
    # The segmented choices are shown checked by their action; what they choose must be kept too.
    effects = {"Light": stored(e2e, "appearanceMode", "light"), "Dark": stored(e2e, "appearanceMode", "dark"),
               "Guided": stored(e2e, "voiceNoteStyle", "guided")}
    for tab in SETTINGS_TABS:
        app.wait_for(role="page tab", name=tab, within=settings).do()
        app.settle(0.5)
        audit(app, settings, effects=effects)


def choice_heard(combo):
    """What a screen reader hears of a choice list: the text it shows, its choices, and the
    choices its list marks selected."""
    lists = [child for child in combo.children() if child.role == "list"]
    choices = lists[0].children() if lists else []
    selected = [item.name for item in choices if item.states().contains(pyatspi.STATE_SELECTED)]
    return combo.text(), [item.name for item in choices], selected


def test_a_choice_list_is_heard_with_its_choice(e2e):
    app = e2e.launch()
    app.wait_for_window(MAIN)
    app.press("ctrl+comma", window=MAIN)
    settings = app.wait_for_window("Settings")
    spacing = app.wait_for(role="combo box", name="Line Spacing", within=settings)
    shown, choices, selected = choice_heard(spacing)
    expect(shown in choices and shown != "Line Spacing", f"Line Spacing is heard as {shown!r} of {choices}")
    expect(selected == [shown], f"Line Spacing shows {shown!r}, its list selects {selected}")
    # Another choice is heard as soon as it is made.
    spacing.do("SetFocus")
    app.press("Up" if shown == choices[-1] else "Down", window="Settings")
    app.wait_until(lambda: choice_heard(spacing)[0] not in ("", shown), "the new choice to be heard")
    now, _, selected = choice_heard(spacing)
    expect(selected == [now], f"Line Spacing shows {now!r}, its list selects {selected}")

    app.wait_for(role="page tab", name="Voice", within=settings).do()
    for name in ("Model Size", "Voice"):
        combo = app.wait_for(role="combo box", name=name, within=settings)
        shown, choices, selected = choice_heard(combo)
        # A list with no voices to offer shows none.
        expect(selected == ([shown] if choices else []) and (shown in choices or not choices),
               f"{name} is heard as {shown!r} of {choices}, its list selects {selected}")
        expect(name != "Model Size" or shown, "Model Size is heard without its choice")


def test_the_new_note_sheet(e2e):
    app = e2e.launch()
    main = app.wait_for_window(MAIN)
    sheet = open_sheet_from_photo_text(app, main)
    audit(app, sheet)
    # The note text's find bar, with something typed, shows its field's clear button too.
    app.wait_for(role="text", name="Note body", within=sheet).do("SetFocus")
    app.press("ctrl+f", window=SHEET)
    field = app.wait_for(role="text", name="Find in note", within=sheet)
    app.type_text("seed")
    app.wait_until(lambda: field.text() == "seed", "the typed search")
    app.settle(0.5)
    audit(app, sheet)


def test_the_chat_the_recorder_and_the_quick_note(e2e):
    app = e2e.launch()
    app.wait_for_window(MAIN)
    app.press("ctrl+shift+c", window=MAIN)
    audit(app, app.wait_for_window("AI Chat"), menu_buttons=("Chats",))
    app.press("ctrl+alt+r", window=MAIN)
    audit(app, app.wait_for_window("Meeting Recorder"))

    show_panel_by_hot_key(app)
    # Listed among the app's windows by its name, as a window and not as a part of one.
    panel = app.wait_for_window("Quick Note")
    expect(panel.role in ("frame", "window"), f"the quick note is exposed as {panel.role!r}")
    audit(app, panel)
