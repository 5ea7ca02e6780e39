"""The main window as its rows lead a user: the title that names the section or note, the row menu's
Move Under Another Note…, and a click on the row that took a deleted note's place."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from main_window import MAIN, click, select_row  # noqa: E402
from note_links import choose_in_sheet, pane_title  # noqa: E402
from note_store import note_rows, start_with_notes  # noqa: E402
from pellora_e2e import expect  # noqa: E402


def right_click(app, node):
    x, y, width, height = node.extents()
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2), "click", "3"],
                   check=True, env=app.session.x_env)
    app.settle(0.3)


def row_named(app, main, name):
    tree = app.wait_for(name="Notes", within=main)
    return app.wait_until(lambda: next((n for n in tree.walk() if n is not tree and n.name == name), None),
                          f"the row {name}")


def test_the_title_names_the_section_or_the_note(e2e):
    app, main = start_with_notes(e2e, [("Groceries", "milk and bread", {"tagsRaw": '["home"]'})])
    app.wait_until(lambda: "Groceries" in note_rows(app, main), "the seeded note")
    expect(main.name == "All Notes", f"the window is titled {main.name!r}")
    app.x_window_of("All Notes")  # what the window manager shows is the same title

    select_row(app, main, "Groceries")
    app.wait_until(lambda: main.name == "Groceries", "the note's title on the window")
    select_row(app, main, "Deleted Notes", tree_name="Sidebar")
    app.wait_until(lambda: main.name == "Deleted Notes", "the section's title on the window")
    select_row(app, main, "home, 1 note", tree_name="Sidebar")
    app.wait_until(lambda: main.name == "home", "the tag's name on the window")
    select_row(app, main, "AI Chat", tree_name="Sidebar")
    app.wait_until(lambda: main.name == "AI Chat", "AI Chat on the window")
    # Keys still reach the window by the app's name: Ctrl+1 shows All Notes again.
    app.press("ctrl+1", window=MAIN)
    app.wait_until(lambda: main.name == "All Notes", "All Notes again")
    e2e.screenshot("all-notes")


def test_the_row_menu_moves_a_note_under_another(e2e):
    app, main = start_with_notes(e2e, [("Projects", "everything on the go"), ("Garden shed", "paint the door")])
    app.wait_until(lambda: "Garden shed" in note_rows(app, main), "the seeded notes")
    right_click(app, row_named(app, main, "Garden shed"))
    app.walk_open_menu_to("Move Under Another Note…")
    app.press("Return")
    choose_in_sheet(app, 'Move "Garden shed"', "Projects")
    # The moved note is now a sub-note: the list shows Projects with its disclosure, not the note.
    app.wait_until(lambda: "Garden shed" not in note_rows(app, main), "the note under its new parent")
    select_row(app, main, lambda name: name.startswith("Projects"))
    app.wait_until(lambda: pane_title(app, main) == "Projects", "the parent in the pane")
    app.wait_for(role="push button", name="Garden shed", within=main)


def test_after_a_delete_the_next_row_opens_with_one_click(e2e):
    now = int(time.time() * 1000)
    app, main = start_with_notes(e2e, [("First", "one", {"updatedAt": now}),
                                       ("Second", "two", {"updatedAt": now - 60_000}),
                                       ("Third", "three", {"updatedAt": now - 120_000})])
    app.wait_until(lambda: [n for n in note_rows(app, main) if n in ("First", "Second", "Third")]
                   == ["First", "Second", "Third"], "the three notes in order")
    select_row(app, main, "Second")
    app.wait_until(lambda: pane_title(app, main) == "Second", "the middle note in the pane")
    app.press("ctrl+BackSpace", window=MAIN)
    app.wait_until(lambda: "Second" not in note_rows(app, main), "the middle note gone")
    app.wait_for(role="label", name="Select a Note", within=main)

    click(app, row_named(app, main, "Third"))
    app.wait_until(lambda: pane_title(app, main) == "Third", "the clicked note in the pane")
    expect(main.name == "Third", f"the window is titled {main.name!r}")
