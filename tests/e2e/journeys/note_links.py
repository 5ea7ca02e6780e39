"""Notes that point at each other: a link made with the link picker is followed to its note, and a note
moved under another shows as its sub-note."""

import os
import subprocess
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from main_window import MAIN, click, select_row  # noqa: E402
from note_store import note_rows, start_with_notes  # noqa: E402
from pellora_e2e import expect  # noqa: E402


def click_at(app, x, y):
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "1"], check=True,
                   env=app.session.x_env)
    app.settle(0.3)


def choose_from_more_actions(app, main, item_name):
    """Opens the pane's More Actions menu and walks it with the arrow keys, as a screen-reader user
    does, until the item announced as focused is the one wanted; then chooses it."""
    button = app.wait_for(role="push button", name="More Actions", within=main)
    app.open_menu_with(lambda: click(app, button))
    app.walk_open_menu_to(item_name)
    app.press("Return")


def choose_in_sheet(app, sheet_title, row_name):
    sheet = app.wait_for_window(sheet_title)
    notes = app.wait_for(name="Notes", within=sheet)
    row = app.wait_until(lambda: next((node for node in notes.walk()
                                       if node is not notes and node.name.startswith(row_name)), None),
                         f"the row {row_name} in {sheet_title}")
    click(app, row)
    app.wait_until(lambda: not app.windows_named(sheet_title), f"the sheet {sheet_title} closed")


def pane_title(app, main):
    return app.wait_for(role="text", name="Title", within=main).text()


def test_a_picked_link_opens_the_other_note(e2e):
    app, main = start_with_notes(e2e, [("Trip plan", "See "), ("Packing list", "passport and socks")])
    app.wait_until(lambda: "Packing list" in note_rows(app, main), "the seeded notes")
    select_row(app, main, "Trip plan")
    body = app.wait_for(role="text", name="Note body", within=main)
    click(app, body)
    app.press("ctrl+End", window=MAIN)

    choose_from_more_actions(app, main, "Link to Another Note…")
    choose_in_sheet(app, "Link to a Note", "Packing list")
    app.wait_until(lambda: "Packing list" in body.text(), "the link's text in the body")
    # The inspector lists where the note points.
    app.wait_for(role="push button", name="Links to Packing list", within=main)

    # A click on the link's words opens the linked note in the pane.
    start = body.text().index("Packing list") + 2
    x, y, width, height = body.acc.queryText().getCharacterExtents(start, pyatspi.DESKTOP_COORDS)
    click_at(app, x + max(width, 1) // 2, y + height // 2)
    app.wait_until(lambda: pane_title(app, main) == "Packing list", "the linked note in the pane")
    # Seen from there, the link comes back the other way.
    app.wait_for(role="push button", name="Linked from Trip plan", within=main)
    e2e.screenshot("followed")


def test_a_moved_note_shows_as_a_sub_note(e2e):
    app, main = start_with_notes(e2e, [("Projects", "everything on the go"), ("Garden shed", "paint the door")])
    app.wait_until(lambda: "Garden shed" in note_rows(app, main), "the seeded notes")
    select_row(app, main, "Garden shed")

    choose_from_more_actions(app, main, "Move to...")
    choose_in_sheet(app, 'Move "Garden shed"', "Projects")
    # The moved note names its parent in the inspector.
    app.wait_for(role="push button", name="Parent note: Projects", within=main)

    select_row(app, main, lambda name: name.startswith("Projects"))
    app.wait_until(lambda: pane_title(app, main) == "Projects", "the parent in the pane")
    app.wait_for(role="push button", name="Garden shed", within=main)
    e2e.screenshot("sub-note")
