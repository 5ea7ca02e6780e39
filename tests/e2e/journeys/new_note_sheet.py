"""The new-note sheet: a note with a title, a body and a suggested tag, made from the main window."""

import sqlite3
import subprocess
import time
import uuid

from pellora_e2e import expect

MAIN = "Pellora AI"
SHEET = "New Sticky Note"


def start_with_tagged_note(e2e, title, tags):
    """Lets the app make its store, adds one note carrying `tags`, and starts the app again."""
    app = e2e.launch()
    app.wait_for_window(MAIN)
    app.press("ctrl+q", window=MAIN)
    app.wait_for_exit()
    connection = sqlite3.connect(e2e.store_file)
    columns = [column[1] for column in connection.execute('PRAGMA table_info("Note")').fetchall()]
    now = int(time.time() * 1000)
    tags_raw = "[" + ",".join(f'"{tag}"' for tag in tags) + "]"
    values = {"id": str(uuid.uuid4()).upper(), "bodyText": "earlier", "title": title, "color": "#fef08a",
              "tagsRaw": tags_raw, "pinned": 0, "starred": 0, "noteTypeRaw": "sticky", "createdAt": now,
              "updatedAt": now, "isSoftDeleted": 0}
    names = [name for name in columns if name in values]
    connection.execute(f'INSERT INTO "Note" ({", ".join(names)}) VALUES ({", ".join("?" for _ in names)})',
                       [values[name] for name in names])
    connection.commit()
    connection.close()
    app = e2e.launch()
    return app, app.wait_for_window(MAIN)


def click(app, node):
    x, y, width, height = node.extents()
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2), "click", "1"],
                   check=True, env=app.session.x_env)
    app.settle(0.3)


def note_rows(app, main):
    tree = app.wait_for(name="Notes", within=main)
    return [node.name for node in tree.walk() if node is not tree and node.role in ("tree item", "list item", "table cell")]


def open_sheet_from_photo_text(app, main):
    """Opens the sheet from New Note's menu and returns it."""
    # The menu arrow at the button's right edge (showing the menu through the accessibility
    # action would wait for the menu to close).
    new_note = app.wait_for(role="push button", name="New Note", within=main)
    x, y, width, height = new_note.extents()
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + width - 6), str(y + height // 2), "click", "1"],
                   check=True, env=app.session.x_env)
    # The popup is out of the application's tree: follow it as a screen reader does.
    app.walk_open_menu_to("Note from a Photo's Text…")
    app.press("Return")
    return app.wait_for_window(SHEET)


def test_sheet_creates_a_note_with_a_suggested_tag(e2e):
    app, main = start_with_tagged_note(e2e, "Earlier", ["Work", "homework"])
    app.wait_until(lambda: "Earlier" in note_rows(app, main), "the seeded note")

    sheet = open_sheet_from_photo_text(app, main)
    expect(sheet.size() == (750, 550), f"the sheet is {sheet.size()}")
    expect(not app.wait_for(role="push button", name="Create", within=sheet).is_enabled(), "Create waits for text")

    click(app, app.wait_for(role="text", name="Title", within=sheet))
    app.type_text("Launch checklist")
    click(app, app.wait_for(name="Note text", within=sheet))
    app.type_text("Book the room")

    click(app, app.wait_for(role="text", name="Add tag", within=sheet))
    app.type_text("wo")
    suggestion = app.wait_for(role="push button", name="Work", within=sheet)
    app.wait_for(role="push button", name="homework", within=sheet)
    suggestion.do()
    app.wait_for(role="push button", name="Remove tag Work", within=sheet)
    e2e.screenshot("sheet")

    create = app.wait_for(role="push button", name="Create", within=sheet)
    app.wait_until(create.is_enabled, "Create enabled by the body text")
    create.do()
    app.wait_until(lambda: not app.windows_named(SHEET), "the sheet closed")
    app.wait_until(lambda: any(name.startswith("Launch checklist") for name in note_rows(app, main)),
                   "the new note in the list")

    # Stored with its tag: it is listed under the tag in the sidebar.
    sidebar = app.wait_for(name="Sidebar", within=main)
    app.wait_until(lambda: next((n for n in sidebar.walk() if n.name.startswith("Work, 2")), None),
                   "the tag Work on two notes")


def test_the_reading_bar_is_not_in_the_tree_while_no_text_is_read(e2e):
    app = e2e.launch()
    main = app.wait_for_window(MAIN)
    sheet = open_sheet_from_photo_text(app, main)
    app.wait_for(role="push button", name="Import Photo for OCR", within=sheet)
    # A screen reader walking the sheet meets no hidden "Extracting text" bar without a place.
    bars = [node for node in sheet.walk() if node.role == "progress bar"]
    expect(not bars, f"hidden busy bars in the sheet: {[(bar.name, bar.extents()) for bar in bars]}")
