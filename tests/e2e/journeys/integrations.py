"""Desktop integrations: the quick-note panel on the global hot key, the actions over D-Bus."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from main_window import click, select_row  # noqa: E402
from note_store import stored_value  # noqa: E402
from pellora_e2e import ScenarioFailure, expect  # noqa: E402

MAIN = "Pellora AI"
PANEL = "Quick Note"
HOT_KEY = "ctrl+alt+super+n"


def press_hot_key(app):
    # A global key: pressed with no window of ours in front.
    subprocess.run(["xdotool", "key", "--clearmodifiers", HOT_KEY], check=True, env=app.session.x_env)


def show_panel_by_hot_key(app, attempts=3):
    """Presses the hot key until the panel shows, and returns its editor. The launch work grabs the
    key once the event loop runs: a press before that goes to the focused window and does nothing."""
    for attempt in range(attempts):
        press_hot_key(app)
        try:
            # The floating panel is a tool window: found by its editor rather than among the frames.
            return app.wait_for(role="text", name="Quick note text", timeout=5)
        except ScenarioFailure:
            if attempt == attempts - 1:
                raise


def test_hot_key_shows_hides_and_shows_the_quick_note_with_its_draft(e2e):
    app = e2e.launch()
    app.wait_for_window(MAIN)
    editor = show_panel_by_hot_key(app)
    app.focus(PANEL)
    app.type_text("Draft idea")
    app.wait_until(lambda: "Draft idea" in editor.text(), "the typed draft")

    press_hot_key(app)
    app.wait_until(lambda: app.root().find(role="text", name="Quick note text") is None, "the panel to hide")

    press_hot_key(app)
    editor = app.wait_for(role="text", name="Quick note text")
    expect("Draft idea" in editor.text(), f"the draft was not kept: {editor.text()!r}")


def test_actions_answer_over_the_session_bus(e2e):
    app = e2e.launch()
    app.wait_for_window(MAIN)

    def call(method, *args):
        return subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.pellora.PelloraAI", "/org/pellora/PelloraAI",
             f"org.pellora.PelloraAI.Actions.{method}", *args],
            env=e2e.env, capture_output=True, text=True, timeout=30)

    created = call("CreateNote", "string:Call the plumber about the boiler", "string:")
    expect(created.returncode == 0 and "Saved" in created.stdout, f"CreateNote: {created.stdout}{created.stderr}")
    refused = call("CreateNote", "string:   ", "string:")
    expect(refused.returncode != 0 and "There's no text to save." in refused.stderr, f"blank note: {refused.stderr}")
    found = call("SearchNotes", "string:plumber")
    expect("Found 1 note." in found.stdout, f"SearchNotes: {found.stdout}")


def bus_call(e2e, path, method, *args):
    return subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.pellora.PelloraAI", path, method, *args],
        env=e2e.env, capture_output=True, text=True, timeout=30)


def test_a_note_made_over_the_bus_is_listed_and_a_search_result_opens_it(e2e):
    import pyatspi

    app = e2e.launch()
    main = app.wait_for_window(MAIN)
    made = bus_call(e2e, "/org/pellora/PelloraAI", "org.pellora.PelloraAI.Actions.CreateNote",
                    "string:Invoice from the plumber, due Friday", "string:Plumber")
    expect(made.returncode == 0, f"CreateNote: {made.stderr}")

    def plumber_row():
        tree = main.find(name="Notes")
        if tree is None:
            return None
        return next((node for node in tree.walk()
                     if node.role in ("tree item", "list item", "table cell") and node.name.startswith("Plumber")), None)

    app.wait_until(plumber_row, "the new note in the open window's list")

    # The desktop's search finds it once the window has re-indexed (3 s after the change).
    provider = "/org/pellora/PelloraAI/SearchProvider"

    def result_ids():
        reply = bus_call(e2e, provider, "org.gnome.Shell.SearchProvider2.GetInitialResultSet", "array:string:plumber")
        return [line.split('"')[1] for line in reply.stdout.splitlines() if line.strip().startswith("string ")]

    ids = app.wait_until(result_ids, "the note among the desktop search results", timeout=30)
    app.press("ctrl+shift+c", window=MAIN)  # something else in front first
    app.wait_for_window("AI Chat")
    activated = bus_call(e2e, provider, "org.gnome.Shell.SearchProvider2.ActivateResult", f"string:{ids[0]}",
                         "array:string:plumber", "uint32:0")
    expect(activated.returncode == 0, f"ActivateResult: {activated.stderr}")
    app.wait_until(lambda: plumber_row() is not None and plumber_row().states().contains(pyatspi.STATE_SELECTED),
                   "the note selected in the main window")


def test_add_to_note_over_the_bus_reaches_the_open_note_and_typing_keeps_it(e2e):
    app = e2e.launch()
    main = app.wait_for_window(MAIN)
    actions = "/org/pellora/PelloraAI"
    made = bus_call(e2e, actions, "org.pellora.PelloraAI.Actions.CreateNote", "string:Call the plumber", "string:Plumber")
    expect(made.returncode == 0, f"CreateNote: {made.stderr}")
    select_row(app, main, lambda name: name.startswith("Plumber"))
    body = app.wait_for(role="text", name="Note body", within=main)
    app.wait_until(lambda: body.text() == "Call the plumber", "the note open in the pane")

    note_id = app.wait_until(lambda: stored_value(e2e.store_file, "Plumber", "id"), "the note in the store file")
    added = bus_call(e2e, actions, "org.pellora.PelloraAI.Actions.AddToNote", f"string:{note_id}",
                     "string:Ask about the boiler")
    expect(added.returncode == 0 and "Added to \u201cPlumber\u201d." in added.stdout,
           f"AddToNote: {added.stdout}{added.stderr}")
    app.wait_until(lambda: body.text() == "Call the plumber\nAsk about the boiler", "the added line in the open note")

    # Typing after it: the autosave writes both lines and the typed word.
    click(app, body)
    app.press("ctrl+End", window=MAIN)
    app.type_text(" today")
    app.wait_until(lambda: stored_value(e2e.store_file, "Plumber", "bodyText")
                   == "Call the plumber\nAsk about the boiler today", "the autosave to keep the added line")
