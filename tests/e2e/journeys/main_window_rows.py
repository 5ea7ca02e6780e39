"""The main window as its rows lead a user: the title that names the section or note, Ctrl+F to the
search field, the row menu's Move Under Another Note…, a click on the row that took a deleted
note's place, and Record Meeting showing a recording that runs."""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from main_window import MAIN, click, select_row  # noqa: E402
from meeting import RECORDER, make_speech_model  # noqa: E402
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
    e2e.screenshot("note")
    # Ctrl+F from the list: the window's search field takes the keys.
    expect(app.announced_focus("ctrl+f", window=MAIN) == ("text", "Search notes and photos"),
           "Ctrl+F did not reach the search field")
    select_row(app, main, "Deleted Notes", tree_name="Sidebar")
    app.wait_until(lambda: main.name == "Deleted Notes", "the section's title on the window")
    select_row(app, main, "home, 1 note", tree_name="Sidebar")
    app.wait_until(lambda: main.name == "home", "the tag's name on the window")
    e2e.screenshot("tag")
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
    # The moved note is now a sub-note: Projects counts it, and its pane names its parent.
    app.wait_until(lambda: "Projects, 1 sub-note" in note_rows(app, main), "the note under its new parent")
    app.wait_for(role="push button", name="Parent note: Projects", within=main)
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

    select_row(app, main, lambda name: name.startswith("Deleted Notes"), tree_name="Sidebar")
    select_row(app, main, "Second", tree_name="Deleted Notes")
    app.wait_until(lambda: main.name == "Second", "the deleted note in its pane")
    e2e.screenshot("deleted-notes")


def test_record_meeting_shows_the_recording_in_the_main_window(e2e):
    e2e.start_sound_server()
    make_speech_model(e2e)
    app = e2e.launch()
    main = app.wait_for_window(MAIN)
    record = app.wait_for(role="push button", name="Record Meeting", within=main)
    idle_help = "Record a call and transcribe it into a note (Ctrl+Alt+R)"
    expect(record.description == idle_help, f"Record Meeting says {record.description!r}")
    record.do()
    recorder = app.wait_for_window(RECORDER)
    app.wait_for(role="push button", name="Start Recording", within=recorder).do()
    app.wait_for(name="Recording in progress", within=recorder, timeout=60)
    app.wait_until(lambda: record.description == "Recording a meeting — open the recorder",
                   "Record Meeting to show the recording")
    app.focus(MAIN)
    e2e.screenshot("recording")

    # Paused is not recording: the button is back to its usual look.
    app.wait_for(role="push button", name="Pause", within=recorder).do()
    app.wait_until(lambda: record.description == idle_help, "Record Meeting back to its usual look")
    app.wait_for(role="push button", name="Resume", within=recorder).do()
    app.wait_until(lambda: record.description != idle_help, "Record Meeting showing the recording again")
