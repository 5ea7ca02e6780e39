"""The store as the user meets it on disk: a folder and file another account owns (a restore run
by another user) open for reading, the window says why nothing can be saved, and what is made
meanwhile is written once the user gives the folder back; a store file replaced under the app is
not saved into until the user says so, and one removed under it is put back when the app quits."""

import os
import shutil
import signal
import subprocess

from note_store import closed_store_with_notes, stored_value
from pellora_e2e import expect

MAIN = "Pellora AI"
# "nobody" on Debian: any account other than the app's would do.
ANOTHER_ACCOUNT = 65534


def bus_call(e2e, method, *args, timeout=60):
    return subprocess.run(
        ["dbus-send", "--session", "--print-reply", f"--reply-timeout={timeout * 1000}", "--dest=org.pellora.PelloraAI",
         "/org/pellora/PelloraAI", f"org.pellora.PelloraAI.Actions.{method}", *args],
        env=e2e.env, capture_output=True, text=True, timeout=timeout + 10)


def give(path, owner, mode):
    os.chown(path, owner, owner)
    os.chmod(path, mode)


def test_a_store_another_account_owns_opens_for_reading_and_is_written_once_given_back(e2e):
    closed_store_with_notes(e2e, [("Plumber", "Invoice from the plumber")], MAIN)
    for suffix in ("-wal", "-shm"):
        expect(not os.path.exists(f"{e2e.store_file}{suffix}"), f"the closed store left {suffix} beside it")
    give(e2e.data_dir, ANOTHER_ACCOUNT, 0o755)
    give(e2e.store_file, ANOTHER_ACCOUNT, 0o644)
    try:
        app = e2e.launch(as_a_user=True)
        main = app.wait_for_window(MAIN)
        app.wait_for(name=lambda name: name.startswith("Plumber"), within=main)
        sentence = (f"Your notes can be read but not saved, because you can’t write to the file “{e2e.store_file}”. "
                    "Your changes are kept and will be saved as soon as it can be written to.")
        app.wait_for(role="label", name=sentence, within=main)
        e2e.screenshot("store-read-only")

        made = bus_call(e2e, "CreateNote", "string:Buy milk", "string:Groceries")
        expect(made.returncode != 0 and sentence in made.stderr, f"CreateNote: {made.stdout}{made.stderr}")
    finally:
        # The user gives the folder and file back while the app runs.
        give(e2e.data_dir, os.getuid(), 0o700)
        give(e2e.store_file, os.getuid(), 0o600)
    app.wait_until(lambda: stored_value(e2e.store_file, "Groceries", "bodyText") == "Buy milk",
                   "the kept note written by the store's retry", timeout=120)
    app.wait_until(lambda: main.find(role="label", name=sentence) is None, "the notice gone once the note is saved")


def test_a_store_file_replaced_under_the_app_is_not_saved_into_until_the_user_says_so(e2e):
    closed_store_with_notes(e2e, [("Plumber", "Invoice from the plumber")], MAIN)
    backup = e2e.data_dir / "backup.store"
    shutil.copyfile(e2e.store_file, backup)
    app = e2e.launch()
    main = app.wait_for_window(MAIN)
    app.wait_for(name=lambda name: name.startswith("Plumber"), within=main)
    # A backup restored over the store while the app runs.
    os.replace(backup, e2e.store_file)

    made = bus_call(e2e, "CreateNote", "string:Buy milk", "string:Groceries")
    sentence = ("Your changes couldn’t be saved because your notes file was replaced or removed while Pellora AI was "
                "open. They’re kept until you save them into the file now in its place.")
    expect(made.returncode != 0 and sentence in made.stderr, f"CreateNote: {made.stdout}{made.stderr}")
    app.wait_for(role="label", name=sentence, within=main)
    offer = app.wait_for(role="push button", name="Save Into the File Now", within=main)
    e2e.screenshot("store-file-replaced")
    offer.do()
    app.wait_until(lambda: main.find(role="label", name=sentence) is None, "the notice gone once saved")
    app.press("ctrl+q", window=MAIN)
    app.wait_for_exit()
    expect(stored_value(e2e.store_file, "Groceries", "bodyText") == "Buy milk", "the note is not in the file at the path")
    expect(stored_value(e2e.store_file, "Plumber", "bodyText") == "Invoice from the plumber", "the restored note is gone")


def test_a_store_file_removed_under_the_app_is_put_back_when_it_quits(e2e):
    closed_store_with_notes(e2e, [("Plumber", "Invoice from the plumber")], MAIN)
    for ending in ("Quit", "SIGTERM"):
        app = e2e.launch()
        main = app.wait_for_window(MAIN)
        app.wait_for(name=lambda name: name.startswith("Plumber"), within=main)
        # The file removed while the app runs, as `rm` does it: its journals stay beside the name.
        os.remove(e2e.store_file)
        title = f"Made before {ending}"
        made = bus_call(e2e, "CreateNote", "string:Buy milk", f"string:{title}")
        expect(made.returncode != 0, f"CreateNote into a removed file: {made.stdout}{made.stderr}")
        if ending == "Quit":
            app.press("ctrl+q", window=MAIN)
        else:
            os.kill(app.pid, signal.SIGTERM)
        app.wait_for_exit()
        expect(os.path.exists(e2e.store_file), f"after {ending} no store is at the path")
        expect(stored_value(e2e.store_file, "Plumber", "bodyText") == "Invoice from the plumber",
               f"after {ending} the notes saved before are gone")
        expect(stored_value(e2e.store_file, title, "bodyText") == "Buy milk", f"after {ending} the new note is gone")

    app = e2e.launch()
    main = app.wait_for_window(MAIN)
    for title in ("Plumber", "Made before Quit", "Made before SIGTERM"):
        app.wait_for(name=lambda name, title=title: name.startswith(title), within=main)
