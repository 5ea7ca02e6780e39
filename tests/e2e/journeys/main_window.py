"""The main window: creating, pinning, searching, deleting with undo and emptying Deleted Notes."""

import os
import signal
import sqlite3
import subprocess
import time

from note_store import note_rows, start_with_notes, stored_value
from pellora_e2e import expect

MAIN = "Pellora AI"


def test_create_pin_search_delete_and_undo(e2e):
    app, main = start_with_notes(e2e, [("Groceries", "milk and bread"), ("Standup", "sprint review")])
    app.wait_until(lambda: "Groceries" in note_rows(app, main), "the seeded notes in the list")

    # Ctrl+N: a new note at the top of All Notes.
    app.press("ctrl+n", window=MAIN)
    app.wait_until(lambda: [n for n in note_rows(app, main) if n != "Today"][:1] == ["New Note"],
                   "the new note at the top of the list")

    # Pin it from the Notes menu: a Pinned section appears.
    app.press("ctrl+shift+p", window=MAIN)
    app.wait_until(lambda: note_rows(app, main)[:2] == ["Pinned", "New Note, pinned"], "the Pinned section")

    # Search one word: one result.
    search = app.wait_for(role="text", name="Search notes and photos", within=main)
    search.set_text("sprint")
    app.wait_until(lambda: note_rows(app, main)[:1] == ["1 Found"], "1 Found")
    search.set_text("")

    # Delete Groceries: the notice shows; Ctrl+Alt+Z brings it back.
    select_row(app, main, "Groceries")
    app.press("ctrl+BackSpace", window=MAIN)
    app.wait_for(role="push button", name="Undo delete", within=main)
    app.wait_until(lambda: "Groceries" not in note_rows(app, main), "Groceries gone from the list")
    app.press("ctrl+alt+z", window=MAIN)
    app.wait_until(lambda: "Groceries" in note_rows(app, main), "Groceries back in the list")


def click(app, node):
    """A click in the middle of the control, through the X server."""
    x, y, width, height = node.extents()
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2), "click", "1"],
                   check=True, env=app.session.x_env)
    app.settle(0.3)


def select_row(app, main, name, tree_name="Notes"):
    tree = app.wait_for(name=tree_name, within=main)
    row = app.wait_until(lambda: next((n for n in tree.walk() if _matches(n.name, name)), None), f"the row {name}")
    click(app, row)


def _matches(actual, wanted):
    return wanted(actual) if callable(wanted) else actual == wanted


def test_empty_trash_lasts_across_a_restart(e2e):
    app, main = start_with_notes(e2e, [("Receipt", "coffee 3.50")])
    app.wait_until(lambda: "Receipt" in note_rows(app, main), "the seeded note")
    select_row(app, main, "Receipt")
    app.press("ctrl+BackSpace", window=MAIN)
    app.wait_until(lambda: "Receipt" not in note_rows(app, main), "the note gone from All Notes")

    sidebar = app.wait_for(name="Sidebar", within=main)
    app.wait_until(lambda: next((n for n in sidebar.walk() if n.name == "Deleted Notes, 1"), None),
                   "the Deleted Notes row with its count")
    select_row(app, main, "Deleted Notes, 1", tree_name="Sidebar")
    app.wait_for(role="push button", name="Empty Trash", within=main).do()
    dialog = app.wait_for_window("Empty Trash")
    app.wait_for(role="push button", name="Empty Trash", within=dialog).do()
    app.wait_for(role="label", name="No Deleted Notes", within=main)

    app.press("ctrl+q", window=MAIN)
    app.wait_for_exit()
    app = e2e.launch()
    main = app.wait_for_window(MAIN)
    # The badge is gone: nothing is in Deleted Notes after the restart.
    sidebar = app.wait_for(name="Sidebar", within=main)
    app.wait_until(lambda: next((n for n in sidebar.walk() if n.name == "Deleted Notes"), None),
                   "the Deleted Notes row without a count")
    select_row(app, main, "Deleted Notes", tree_name="Sidebar")
    app.wait_for(role="label", name="No Deleted Notes", within=main)
    connection = sqlite3.connect(e2e.store_file)
    count = connection.execute('SELECT COUNT(*) FROM "Note"').fetchone()[0]
    connection.close()
    expect(count == 0, f"{count} notes left in the store")


def test_a_pin_survives_sigkill(e2e):
    app, main = start_with_notes(e2e, [("Keep me", "pinned before the crash")])
    app.wait_until(lambda: "Keep me" in note_rows(app, main), "the seeded note")
    select_row(app, main, "Keep me")
    app.press("ctrl+shift+p", window=MAIN)
    app.wait_until(lambda: "Pinned" in note_rows(app, main), "the Pinned section")
    app.wait_until(lambda: stored_value(e2e.store_file, "Keep me", "pinned") == 1, "the autosave to store the pin")
    os.kill(app.pid, signal.SIGKILL)
    app.wait_for_exit()
    app = e2e.launch()
    main = app.wait_for_window(MAIN)
    app.wait_until(lambda: note_rows(app, main)[:2] == ["Pinned", "Keep me, pinned"], "the pin after the restart")


def test_the_delete_key_in_deleted_notes_asks_before_deleting_for_good(e2e):
    deleted_at = int(time.time() * 1000) - 20 * 86400 * 1000
    app, main = start_with_notes(e2e, [("Receipt", "coffee 3.50", {"isSoftDeleted": 1, "deletedAt": deleted_at})])
    sidebar = app.wait_for(name="Sidebar", within=main)
    app.wait_until(lambda: next((n for n in sidebar.walk() if n.name == "Deleted Notes, 1"), None),
                   "the Deleted Notes row with its count")
    select_row(app, main, "Deleted Notes, 1", tree_name="Sidebar")
    receipt = lambda name: name.startswith("Receipt")

    # Delete asks first; Cancel leaves the note where it was, its 30 days running on, with no undo notice.
    select_row(app, main, receipt, tree_name="Deleted Notes")
    app.press("Delete", window=MAIN)
    dialog = app.wait_for_window("Delete Permanently")
    app.wait_for(role="label", name='"Receipt" will be deleted from all your devices. This can\'t be undone.', within=dialog)
    e2e.screenshot("delete-permanently")
    app.wait_for(role="push button", name="Cancel", within=dialog).do()
    app.wait_until(lambda: not app.windows_named("Delete Permanently"), "the confirmation closed")
    expect(any(receipt(name) for name in note_rows(app, main, "Deleted Notes")), "the note still in Deleted Notes")
    expect(main.find(role="push button", name="Undo delete") is None, "no undo notice for a note in Deleted Notes")
    connection = sqlite3.connect(e2e.store_file)
    stored = connection.execute('SELECT "isSoftDeleted", "deletedAt" FROM "Note"').fetchall()
    connection.close()
    expect(stored == [(1, deleted_at)], f"the stored note changed: {stored}")

    # Delete again and confirm: gone for good.
    select_row(app, main, receipt, tree_name="Deleted Notes")
    app.press("Delete", window=MAIN)
    dialog = app.wait_for_window("Delete Permanently")
    app.wait_for(role="push button", name="Delete Permanently", within=dialog).do()
    app.wait_for(role="label", name="No Deleted Notes", within=main)

def test_the_sidebar_footer_says_notes_stay_on_this_computer(e2e):
    # Outside the test copy's switch: the footer as a user's own copy shows it.
    app = e2e.launch(settings={"uiTestingInMemoryStore": False})
    main = app.wait_for_window(MAIN)
    app.wait_for(role="label", name="Notes are kept on this computer", within=main, timeout=30)
    e2e.screenshot("sync-footer")
