"""One note out of the pane as a Markdown file and as a PDF, to where the save dialog said."""

import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from main_window import select_row  # noqa: E402
from note_links import choose_from_more_actions  # noqa: E402
from note_store import note_rows, start_with_notes  # noqa: E402
from pellora_e2e import expect  # noqa: E402
from settings import choose_file  # noqa: E402


def test_a_note_exports_as_markdown_and_as_pdf(e2e):
    app, main = start_with_notes(e2e, [("Road trip", "Fuel up in Lyon\nLunch in Dijon")])
    app.wait_until(lambda: "Road trip" in note_rows(app, main), "the seeded note")
    select_row(app, main, "Road trip")

    markdown = e2e.home / "exports" / "trip notes.md"
    markdown.parent.mkdir()
    choose_from_more_actions(app, main, "Export as Markdown…")
    choose_file(app, "Export Note", markdown, "Save")
    app.wait_until(markdown.is_file, "the Markdown file")
    lines = markdown.read_text(encoding="utf-8").splitlines()
    expect(lines[:3] == ["# Road trip", "", "Fuel up in Lyon"], f"the Markdown file begins {lines[:3]}")

    pdf = e2e.home / "exports" / "trip notes.pdf"
    choose_from_more_actions(app, main, "Export as PDF…")
    choose_file(app, "Export Note", pdf, "Save")
    app.wait_until(pdf.is_file, "the PDF file")
    expect(pdf.read_bytes().startswith(b"%PDF-"), "the PDF file does not start as a PDF")
    if shutil.which("pdftotext"):
        text = subprocess.run(["pdftotext", str(pdf), "-"], check=True, capture_output=True, text=True).stdout
        first = next((line.strip() for line in text.splitlines() if line.strip()), "")
        expect(first == "Road trip", f"the PDF's first line is {first!r}")
    expect(not app.windows_named("Export Failed"), "the export reported a failure")
