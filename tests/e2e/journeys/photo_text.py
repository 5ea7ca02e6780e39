"""A photo of a printed word added to a note: its text is recognised and search finds the note by it."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from main_window import select_row  # noqa: E402
from note_store import note_rows, start_with_notes  # noqa: E402
from pellora_e2e import expect  # noqa: E402
from settings import choose_file  # noqa: E402


def render_text_photo(path, text):
    """A white picture with the text in black, drawn by ImageMagick in a font fontconfig has."""
    font = subprocess.run(["fc-match", "-f", "%{file}", "DejaVu Sans:style=Book"], check=True, capture_output=True,
                          text=True).stdout
    subprocess.run(["convert", "-size", "640x200", "xc:white", "-font", font, "-pointsize", "64", "-fill", "black",
                    "-gravity", "center", "-annotate", "0", text, str(path)], check=True, timeout=60)


def test_a_photo_of_text_is_recognised_and_found_by_search(e2e):
    photo = e2e.home / "invoice.png"
    render_text_photo(photo, "Invoice 2024")
    app, main = start_with_notes(e2e, [("Paperwork", "scans from the drawer"), ("Holiday", "beach towels")])
    app.wait_until(lambda: "Paperwork" in note_rows(app, main), "the seeded notes")
    select_row(app, main, "Paperwork")

    app.wait_for(role="push button", name="Add Photos", within=main).do()
    choose_file(app, "Select images to add to this note", photo, "Add")
    # The photo shows at once; its badge says so once the text is read.
    app.wait_for(role="push button", name=lambda n: n.startswith("Photo"), within=main)
    app.wait_for(name="Text recognised", within=main, timeout=60)
    app.wait_for(role="push button", name="Photo with recognised text", within=main)
    e2e.screenshot("recognised")

    search = app.wait_for(role="text", name="Search notes and photos", within=main)
    search.set_text("invoice")
    app.wait_until(lambda: note_rows(app, main)[:1] == ["1 Found"], "1 Found")
    rows = note_rows(app, main)
    expect(any(row.startswith("Paperwork") for row in rows), f"the search lists {rows}")
    expect(not any(row.startswith("Holiday") for row in rows), f"the search lists {rows}")
