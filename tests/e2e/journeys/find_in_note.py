"""Find in a note: Ctrl+F with the caret in the text opens the find bar over the editor (not the
window's search field); Enter and Shift+Enter walk the matches, Escape closes the bar and leaves
the match selected."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from main_window import MAIN, note_rows, start_with_notes  # noqa: E402
from note_pane import open_editor  # noqa: E402
from pellora_e2e import expect  # noqa: E402

BODY = "Seeds first.\nThen more seeds, and a SEED tray.\nNothing else."


def selection(body):
    start, end = body.acc.queryText().getSelection(0)
    return start, end


def test_find_bar_walks_the_matches_and_escape_closes_it(e2e):
    app, main = start_with_notes(e2e, [("Garden", BODY)])
    app.wait_until(lambda: "Garden" in note_rows(app, main), "the seeded note")
    body = open_editor(app, main, "Garden")
    app.press("ctrl+Home", window=MAIN)

    focused = app.announced_focus("ctrl+f", window=MAIN)
    expect(focused == ("text", "Find in note"), f"Ctrl+F in the text focused {focused}")
    field = app.wait_for(role="text", name="Find in note", within=main)
    app.type_text("seed")
    app.wait_for(role="label", name="1 of 3", within=main)
    expect(selection(body) == (0, 4), f"the first match is selected: {selection(body)}")

    app.press("Return", window=MAIN)
    app.wait_for(role="label", name="2 of 3", within=main)
    expect(selection(body) == (23, 27), f"Enter selects the second match: {selection(body)}")
    app.press("Return", window=MAIN)
    app.wait_for(role="label", name="3 of 3", within=main)
    e2e.screenshot("find-bar")
    app.press("Return", window=MAIN)
    app.wait_for(role="label", name="1 of 3", within=main)
    app.press("shift+Return", window=MAIN)
    app.wait_for(role="label", name="3 of 3", within=main)
    expect(selection(body) == (36, 40), f"Shift+Enter wraps back to the last match: {selection(body)}")

    # The bar's buttons act through their accessible action too.
    previous = app.wait_for(role="push button", name="Previous match", within=main)
    previous.do()
    app.wait_for(role="label", name="2 of 3", within=main)

    app.press("Escape", window=MAIN)
    app.wait_until(lambda: not field.is_showing(), "the find bar closed")
    expect(selection(body) == (23, 27), f"the match stays selected after Escape: {selection(body)}")
    expect(body.text() == BODY, f"the note is unchanged: {body.text()!r}")
    # The keys now go to the text again: typing replaces the selected match.
    app.type_text("sprout")
    app.wait_until(lambda: body.text().startswith("Seeds first.\nThen more sprouts,"), "typing into the note again")
    unnamed = app.unnamed_controls()
    expect(not unnamed, f"controls without an accessible name: {unnamed}")
