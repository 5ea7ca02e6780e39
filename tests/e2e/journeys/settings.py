"""Settings and onboarding: the chat model from the model hub, and all notes out to an archive and back."""

import os
import shutil
import subprocess

from model_hub import ModelHub
from note_store import note_rows, read_notes, start_with_notes
from pellora_e2e import expect

MAIN = "Pellora AI"
SETTINGS = "Settings"
MODEL_FILE = "google_gemma-3n-E4B-it-Q4_K_M.gguf"
HUB_PATH = "/lorvane/google_gemma-3n-E4B-it-GGUF/resolve/main/" + MODEL_FILE
# The app starts no download of the chat model with less room than the real file needs.
MODEL_ROOM = 4_700_000_000


def tiny_model_bytes(e2e):
    path = e2e.home / "made.gguf"
    subprocess.run([os.environ["PELLORA_E2E_TINY_CHAT_MODEL_TOOL"], str(path)], check=True, timeout=120)
    data = path.read_bytes()
    path.unlink()
    return data


def open_settings_tab(app, tab):
    app.press("ctrl+comma", window=MAIN)
    settings = app.wait_for_window(SETTINGS)
    app.wait_for(role="page tab", name=tab, within=settings).do()
    return settings


def test_chat_model_downloads_from_the_hub_and_resumes_after_cancel(e2e):
    free = shutil.disk_usage(e2e.home).free
    expect(free >= MODEL_ROOM, f"{free} bytes free where the scenario's HOME is: the app asks for {MODEL_ROOM}")
    payload = tiny_model_bytes(e2e)
    hub = ModelHub(payload, HUB_PATH, pauses=[0.25, 0.5, 0.75]).start()
    try:
        app = e2e.launch(onboarded=False, settings={"modelHubHost": hub.origin})
        main = app.wait_for_window(MAIN)
        app.wait_for(role="push button", name="Download AI Model", within=main).do()
        bar = app.wait_for(role="progress bar", name="Download progress", within=main)
        percent = app.wait_for(role="label", name=lambda n: n.startswith("Downloaded percentage: "), within=main)

        # The hub holds the file at a quarter, then at half: the display follows.
        app.wait_until(lambda: bar.value() == 250 and shown(percent) == "25%", "the download at 25%")
        hub.release(0.25)
        app.wait_until(lambda: bar.value() == 500 and shown(percent) == "50%", "the download at 50%")

        # Cancelled at half: the button offers to go on from there.
        app.wait_for(role="push button", name="Cancel", within=main).do()
        resume = app.wait_for(role="push button", name="Resume Download", within=main)
        expect(len(hub.requests) == 1, f"requests so far: {hub.requests}")
        resume.do()
        app.wait_until(lambda: bar.value() == 750 and shown(percent) == "75%", "the resumed download at 75%")
        half = (len(payload) + 1) // 2
        expect(hub.requests[1:] == [f"bytes={half}-"], f"the resumed request asked for {hub.requests[1:]}")
        hub.release(0.75)

        app.wait_for(role="label", name="AI Model Ready", within=main)
        model = e2e.home / "Documents" / MODEL_FILE
        expect(model.is_file() and model.read_bytes() == payload, "the downloaded model differs from the hub's file")
        expect(len(hub.requests) == 2, f"requests: {hub.requests}")

        # Onboarding is done; the settings show the model as downloaded.
        app.wait_for(role="push button", name="Get Started", within=main).do()
        settings = open_settings_tab(app, "AI Model")
        status = app.wait_for(role="label", name=lambda n: n.startswith("Status: "), within=settings)
        app.wait_until(lambda: shown(status) == "Downloaded", "the AI Model tab to show the model as downloaded")
        app.wait_for(role="push button", name="Delete Model", within=settings)
    finally:
        hub.stop()


def shown(label):
    """The value a label shows beside its caption: a screen reader hears both ("Status: Downloaded")."""
    return label.name.partition(": ")[2]


NOTES = [
    ("Groceries", "milk, bread and\u00a0caf\u00e9 beans\nsecond line", {"pinned": 1, "tagsRaw": '["home"]'}),
    ("Standup", "sprint review at 10 \U0001F680", {"starred": 1, "color": "#bfdbfe"}),
    ("Receipts", "coffee 3.50 \"quoted\" \\ backslash", {}),
]
COMPARED = ("title", "bodyText", "color", "tagsRaw", "pinned", "starred", "noteTypeRaw")


def choose_file(app, dialog_title, path, accept):
    """Fills the file dialog's name field with a whole path and accepts it."""
    dialog = app.wait_for_window(dialog_title)
    field = app.wait_for(role="text", name=lambda n: n.startswith("File name"), within=dialog)
    field.set_text(str(path))
    app.wait_for(role="push button", name=accept, within=dialog).do()
    app.wait_until(lambda: not app.windows_named(dialog_title), f"the {dialog_title} dialog to close")


def confirm_result(app, title):
    """The result sheet with that title: its message, after pressing OK."""
    sheet = app.wait_for_window(title, timeout=60)
    message = sheet.description
    app.wait_for(role="push button", name="OK", within=sheet).do()
    return message


def listed_titles(app, main):
    # A row reads "<title>, pinned" or "<title>, starred" when it is so.
    return {row.split(", ")[0] for row in note_rows(app, main)}


def test_export_delete_all_and_import_brings_the_same_notes_back(e2e):
    app, main = start_with_notes(e2e, NOTES)
    titles = {title for title, *_ in NOTES}
    app.wait_until(lambda: titles <= listed_titles(app, main), "the seeded notes in the list")
    before = read_notes(e2e.store_file, COMPARED)
    expect(len(before) == len(NOTES), f"the store holds {before}")
    archive = e2e.home / "all notes.json"

    settings = open_settings_tab(app, "Data")
    app.wait_for(role="push button", name="Export Notes...", within=settings).do()
    choose_file(app, "Export Notes", archive, "Save")
    message = confirm_result(app, "Export Complete")
    expect(message == "Exported 3 notes, including formatting and photos.", f"export said: {message!r}")
    expect(archive.is_file(), "no archive was written")

    app.wait_for(role="push button", name="Delete All Notes", within=settings).do()
    sheet = app.wait_for_window("Delete All Notes")
    app.wait_for(role="push button", name="Delete All", within=sheet).do()
    app.wait_until(lambda: not titles & listed_titles(app, main), "the notes gone from the list")

    app.wait_for(role="push button", name="Import Notes...", within=settings).do()
    choose_file(app, "Import Notes", archive, "Open")
    message = confirm_result(app, "Import Complete")
    expect(message == "Imported 3 notes.", f"import said: {message!r}")
    app.wait_until(lambda: titles <= listed_titles(app, main), "the imported notes in the list")

    app.press("ctrl+q", window=MAIN)
    app.wait_for_exit()
    after = read_notes(e2e.store_file, COMPARED)
    expect(after == before, f"before the export: {before}\nafter the import: {after}")


def test_an_open_settings_window_follows_bigger_note_text(e2e):
    app = e2e.launch()
    settings = open_settings_tab(app, "General")
    slider = app.wait_for(role="slider", name="Text Size", within=settings)
    expect(slider.value() == 15, f"the slider starts at {slider.value()}")
    # View ▸ Bigger Note Text in the main window, with Settings open beside it.
    app.press("ctrl+plus", window=MAIN)
    app.wait_until(lambda: slider.value() == 16, "the slider to follow Bigger Note Text")
    app.wait_for(role="label", name=lambda n: n.startswith("Note text is shown at 16 points."), within=settings)
    e2e.screenshot("text-size")
