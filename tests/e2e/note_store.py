"""Notes for scenarios: put into the app's store file, read back from it, and seen in the note list."""

import sqlite3
import time
import uuid


def seed_notes(store_file, notes):
    """Adds notes to a store the app has created and closed: (title, body) pairs, or
    (title, body, {column: value}) for more, edited now. Returns the new notes' ids."""
    connection = sqlite3.connect(store_file)
    columns = connection.execute('PRAGMA table_info("Note")').fetchall()
    now = int(time.time() * 1000)
    ids = []
    for title, body, *more in notes:
        values = {"id": str(uuid.uuid4()).upper(), "bodyText": body, "title": title, "color": "#fef08a",
                  "tagsRaw": "[]", "pinned": 0, "starred": 0, "noteTypeRaw": "sticky", "createdAt": now,
                  "updatedAt": now, "isSoftDeleted": 0}
        values.update(more[0] if more else {})
        names = [column[1] for column in columns if column[1] in values]
        connection.execute(f'INSERT INTO "Note" ({", ".join(names)}) VALUES ({", ".join("?" for _ in names)})',
                           [values[name] for name in names])
        ids.append(values["id"])
    connection.commit()
    connection.close()
    return ids


def read_notes(store_file, columns):
    """The store's notes as {id: (column values...)}, read from the file of an app that has ended."""
    connection = sqlite3.connect(store_file)
    listed = ", ".join(f'"{name}"' for name in ("id",) + tuple(columns))
    rows = connection.execute(f'SELECT {listed} FROM "Note"').fetchall()
    connection.close()
    return {row[0]: tuple(row[1:]) for row in rows}


def stored_value(store_file, title, column):
    """One column of the note with that title as the store file holds it now; None without such a
    note. Works while the app runs: in the store's write-ahead log mode a reader never blocks it."""
    connection = sqlite3.connect(store_file, timeout=1)
    try:
        row = connection.execute(f'SELECT "{column}" FROM "Note" WHERE title = ?', (title,)).fetchone()
    finally:
        connection.close()
    return row[0] if row else None


def closed_store_with_notes(e2e, notes, main_title="Pellora AI"):
    """Lets the app make its store and quit, then puts notes in it; the new notes' ids."""
    app = e2e.launch()
    app.wait_for_window(main_title)
    app.press("ctrl+q", window=main_title)
    app.wait_for_exit()
    return seed_notes(e2e.store_file, notes)


def start_with_notes(e2e, notes, main_title="Pellora AI"):
    """Lets the app make its store, then puts notes in it and starts the app again."""
    closed_store_with_notes(e2e, notes, main_title)
    app = e2e.launch()
    return app, app.wait_for_window(main_title)


def note_rows(app, main, list_name="Notes"):
    """The names of the rows the note list shows, section headers included, top to bottom."""
    tree = app.wait_for(name=list_name, within=main)
    return [node.name for node in tree.walk() if node is not tree and node.role in ("tree item", "list item", "table cell")]
