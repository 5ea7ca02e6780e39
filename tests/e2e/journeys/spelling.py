"""Spelling in the note editor with the real dictionary: misspelt words are underlined, the
context menu over one offers the dictionary's guess, and choosing it mends the word. The note has
a title of three lines, which shows whole above the body."""

import os
import subprocess
import sys

import pyatspi

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from main_window import MAIN, note_rows, select_row, start_with_notes  # noqa: E402
from pellora_e2e import expect  # noqa: E402

TITLE = ("Notes from the allotment committee about the spring planting plan, the new water butts "
         "by the gate, the compost bays and who keeps the key to the tool shed this year")
BODY = "We recieve the seeds on Friday.\nPlant them in teh north beds."


def right_click_at(app, x, y):
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y), "click", "3"], check=True,
                   env=app.session.x_env)


def test_a_misspelt_word_is_mended_from_its_menu(e2e):
    app, main = start_with_notes(e2e, [(TITLE, BODY)])
    app.wait_until(lambda: any(name.startswith("Notes from") for name in note_rows(app, main)), "the seeded note")
    select_row(app, main, lambda name: name.startswith("Notes from"))
    body = app.wait_for(role="text", name="Note body", within=main)
    title = app.wait_for(role="text", name="Title", within=main)
    expect(title.text() == TITLE, f"the whole title is in its field: {title.text()!r}")
    # The dictionary loads on its own thread; then the words on screen are marked.
    app.settle(2.0)
    e2e.screenshot("long-title-and-spelling")

    start = body.text().index("recieve") + 2
    x, y, width, height = body.acc.queryText().getCharacterExtents(start, pyatspi.DESKTOP_COORDS)
    right_click_at(app, x + max(width, 1) // 2, y + height // 2)
    app.settle(1.0)  # the guesses fill the open menu
    app.walk_open_menu_to("receive")
    app.press("Return")
    app.wait_until(lambda: body.text().startswith("We receive the seeds"), "the guess in place of the word")
    expect(body.text().endswith("in teh north beds."), f"the other words are as they were: {body.text()!r}")
