"""The note pane: typed text outlives a crash once the autosave had its second, the editor's
lists and bold text come back after a restart, and a photo past the image bound is refused with a
sentence."""

import os
import random
import signal
import struct
import sys
import sqlite3
import time
import zlib

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from main_window import MAIN, click, note_rows, select_row, start_with_notes  # noqa: E402
from note_store import closed_store_with_notes, stored_value  # noqa: E402
from pellora_e2e import ScenarioFailure, expect  # noqa: E402
from settings import choose_file  # noqa: E402

# Restarts of the crash journey; each kills the app a random 0 to 1.8 s after the autosave wrote the
# typed sentence, so twenty of them kill it at many moments after a save.
CRASH_ROUNDS = 20


def stored_body(store_file, title):
    return stored_value(store_file, title, "bodyText")


def open_editor(app, main, title):
    """Selects the note and puts the caret at the end of its body."""
    select_row(app, main, title)
    body = app.wait_for(role="text", name="Note body", within=main)
    click(app, body)
    app.press("ctrl+End", window=MAIN)
    return body


def test_typed_sentences_survive_sigkill(e2e):
    app, main = start_with_notes(e2e, [("Diary", "Day one.")])
    app.wait_until(lambda: "Diary" in note_rows(app, main), "the seeded note")
    typed = []
    rng = random.Random()
    for round_number in range(1, CRASH_ROUNDS + 1):
        body = open_editor(app, main, "Diary")
        sentence = f" Sentence {round_number} was typed."
        app.type_text(sentence)
        typed.append(sentence)
        app.wait_until(lambda: sentence in body.text(), "the typed sentence in the editor")
        # The autosave writes one quiet second after the last key.
        written = "Day one." + "".join(typed)
        app.wait_until(lambda: stored_body(e2e.store_file, "Diary") == written, "the autosave to store the sentence")
        time.sleep(rng.uniform(0.0, 1.8))
        os.kill(app.pid, signal.SIGKILL)
        app.wait_for_exit()
        stored = stored_body(e2e.store_file, "Diary")
        expect(stored == "Day one." + "".join(typed), f"after round {round_number} the store holds {stored!r}")
        app = e2e.launch()
        main = app.wait_for_window(MAIN)
    body = open_editor(app, main, "Diary")
    app.wait_until(lambda: body.text() == "Day one." + "".join(typed), "every sentence in the editor after restarting")


def test_lists_and_bold_come_back_after_a_restart(e2e):
    app, main = start_with_notes(e2e, [("Errands", "")])
    app.wait_until(lambda: "Errands" in note_rows(app, main), "the seeded note")
    body = open_editor(app, main, "Errands")
    # xdotool types "•" through a scratch key mapping, which a busy X server can drop; the
    # scenario is about the editor, so a lost character is typed again.
    for _ in range(3):
        app.type_text("• a")
        try:
            app.wait_until(lambda: body.text() == "• a", "the first bullet typed", timeout=5)
            break
        except ScenarioFailure:
            app.press("ctrl+a", "BackSpace", window=MAIN)
    app.press("Return", window=MAIN)
    app.type_text("b")
    app.press("Return", window=MAIN)
    app.press("Return", window=MAIN)
    app.press("ctrl+b", window=MAIN)
    app.type_text("loud")
    app.wait_until(lambda: body.text().endswith("loud"), "the bold word typed")
    app.press("ctrl+q", window=MAIN)
    app.wait_for_exit()

    app = e2e.launch()
    main = app.wait_for_window(MAIN)
    body = open_editor(app, main, "Errands")
    expect(body.text() == "• a\n• b\nloud", f"the body after restarting is {body.text()!r}")
    # The word is bold: the text interface reports its weight.
    run = body.acc.queryText().getAttributeRun(body.text().index("loud"), False)[0]
    expect("weight:bold" in run, f"the word's attributes are {run!r}")
    e2e.screenshot("pane")
    unnamed = app.unnamed_controls()
    expect(not unnamed, f"controls without an accessible name: {unnamed}")


def test_the_formatting_strip_shows_that_it_continues(e2e):
    # At the main window's default size, beside the list and the inspector, the strip is too
    # narrow for every button: a button at its end offers those cut off, Insert Photo among them.
    app, main = start_with_notes(e2e, [("Garden", "Seeds and stakes")])
    app.wait_until(lambda: "Garden" in note_rows(app, main), "the seeded note")
    select_row(app, main, "Garden")
    app.wait_for(role="text", name="Note body", within=main)
    more = app.wait_for(role="push button", name="More Formatting", within=main)
    e2e.screenshot("formatting-strip")
    app.open_menu_with(lambda: more.do())
    app.walk_open_menu_to("Insert Photo")
    app.press("Escape")


def large_rtf(paragraphs):
    """A note body stored as RTF, far more than the pane reads while it opens a note."""
    lines = "".join(f"Paragraph {n} of the long read, with enough words to fill a line or two of the pane.\\par\n"
                    for n in range(paragraphs))
    return ("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs30 " + lines + "}").encode()


def start_with_large_note(e2e, title, paragraphs):
    """Starts the app over a store holding a short note and one whose rich text is stored large."""
    long_id, = closed_store_with_notes(e2e, [("Short", "A few words."), (title, "Paragraph 0 of the long read")])[1:]
    connection = sqlite3.connect(e2e.store_file)
    pk, = connection.execute('SELECT pk FROM "Note" WHERE id = ?', (long_id,)).fetchone()
    connection.execute('INSERT OR REPLACE INTO "Note_richTextData" (owner, data) VALUES (?, ?)',
                       (pk, large_rtf(paragraphs)))
    connection.commit()
    connection.close()
    app = e2e.launch()
    return app, app.wait_for_window(MAIN)


def test_a_click_while_a_large_body_loads_puts_the_keys_into_the_note(e2e):
    app, main = start_with_large_note(e2e, "Long read", 120_000)
    app.wait_until(lambda: "Long read" in note_rows(app, main), "the seeded notes")
    select_row(app, main, "Long read")
    text = app.wait_for(role="text", name="Note body", within=main)
    click(app, text)
    states = text.states()
    # Read while the body loads (the notice goes in the same turn as the text takes keys again):
    # the text says it takes no key, and keeps the focus it was clicked for.
    if main.find(role="label", name="Loading") is not None:
        expect(states.contains(pyatspi.STATE_READ_ONLY) or not states.contains(pyatspi.STATE_EDITABLE),
               "the text says it is editable while its body loads")
        expect(states.contains(pyatspi.STATE_FOCUSED), "the click left the focus elsewhere while the body loads")
    app.wait_until(lambda: main.find(role="label", name="Loading") is None, "the body to load", timeout=60)
    app.wait_until(lambda: text.states().contains(pyatspi.STATE_EDITABLE), "the text to take keys")
    app.press("H", "i", window=MAIN)
    body = app.wait_for(role="text", name="Note body", within=main)
    app.wait_until(lambda: "Hi" in body.acc.queryText().getText(0, 100), "the keys typed after the load in the note")
    rows = note_rows(app, main)
    expect("Long read" in " ".join(rows), f"the note list moved away from the note: {rows}")


def write_png_header(path, width, height):
    """A PNG that states its size and holds one byte of pixels: all the image bound reads."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    pixels = chunk(b"IDAT", zlib.compress(b"\0"))
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + pixels + chunk(b"IEND", b""))


def test_insert_photo_past_the_image_bound_says_why(e2e):
    app, main = start_with_notes(e2e, [("Garden", "Seeds and stakes")])
    app.wait_until(lambda: "Garden" in note_rows(app, main), "the seeded note")
    huge = e2e.home / "panorama.png"
    write_png_header(huge, 9000, 8000)  # 72 megapixels
    select_row(app, main, "Garden")
    body = app.wait_for(role="text", name="Note body", within=main)
    more = app.wait_for(role="push button", name="More Formatting", within=main)
    app.open_menu_with(lambda: more.do())
    app.walk_open_menu_to("Insert Photo")
    app.press("Return")
    choose_file(app, "Choose an image to insert into the note", huge, "Insert")
    told = app.wait_for_window("Image Not Inserted")
    e2e.screenshot("image-not-inserted")
    sentence = "“panorama.png” wasn't added: the image is larger than 64 megapixels."
    said = [told.description] + [node.name for node in told.walk()]
    expect(any(sentence in text for text in said), f"the message says {said!r}")
    app.wait_for(role="push button", name="OK", within=told).do()
    app.wait_until(lambda: not app.windows_named("Image Not Inserted"), "the message to close")
    expect(body.text() == "Seeds and stakes", f"the body is {body.text()!r}")
