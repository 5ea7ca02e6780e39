"""One app per store: later starts hand their request to the running copy, the desktop's search
starts the app without a window, a copy that cannot be reached keeps the store to itself, and
the actions answer even when the store cannot open."""

import subprocess
import time

import pyatspi

from note_store import closed_store_with_notes, read_notes
from pellora_e2e import expect

MAIN = "Pellora AI"
PROVIDER = "/org/pellora/PelloraAI/SearchProvider"
GNOME = "org.gnome.Shell.SearchProvider2"


def bus_call(e2e, path, method, *args, env=None, timeout=60):
    return subprocess.run(
        ["dbus-send", "--session", "--print-reply", f"--reply-timeout={timeout * 1000}", "--dest=org.pellora.PelloraAI",
         path, method, *args],
        env=env or e2e.env, capture_output=True, text=True, timeout=timeout + 10)


def strings_in(reply):
    return [line.split('"')[1] for line in reply.stdout.splitlines() if line.strip().startswith("string ")]


def store_with_notes(e2e, notes):
    """The store the app made on a first run, closed, with `notes` put in; their ids."""
    return closed_store_with_notes(e2e, notes, MAIN)


def selected_row(main, title):
    tree = main.find(name="Notes")
    if tree is None:
        return None
    return next((node for node in tree.walk() if node.role in ("tree item", "list item", "table cell")
                 and node.name.startswith(title) and node.states().contains(pyatspi.STATE_SELECTED)), None)


def visible_x_windows(e2e, pid):
    found = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid), "--name", "."],
                           capture_output=True, text=True, env=e2e.x_env)
    return [line for line in found.stdout.split() if line.strip()]


def test_a_second_start_hands_its_request_to_the_running_copy(e2e):
    ids = store_with_notes(e2e, [("Plumber", "Invoice from the plumber"), ("Holiday", "Flights and the hotel")])
    app = e2e.launch()
    main = app.wait_for_window(MAIN)

    second = e2e.run_app("--quick-note")
    expect(second.returncode == 0, f"the second start did not end well: {second.returncode} {second.stderr}")
    app.wait_for(role="text", name="Quick note text")

    second = e2e.run_app(f"pellora://note/{ids[0]}")
    expect(second.returncode == 0, f"opening a note link: {second.returncode} {second.stderr}")
    app.wait_until(lambda: selected_row(main, "Plumber"), "the linked note selected in the running copy")

    second = e2e.run_app()
    expect(second.returncode == 0, f"a plain second start: {second.returncode} {second.stderr}")
    app.settle(1.0)
    expect(len(app.windows_named(MAIN)) == 1, f"main windows: {[w.name for w in app.windows()]}")
    expect(len(read_notes(e2e.store_file, ("title",))) == 2, "a later start wrote to the store")


def test_a_desktop_search_starts_the_app_without_a_window_until_a_result_is_chosen(e2e):
    ids = store_with_notes(e2e, [("Plumber", "Invoice from the plumber, due Friday"), ("Holiday", "Flights")])
    e2e.install_activation()

    # The shell's first question is what starts the app; its answer already has the note.
    first = bus_call(e2e, PROVIDER, f"{GNOME}.GetInitialResultSet", "array:string:plumber")
    expect(first.returncode == 0, f"GetInitialResultSet: {first.stderr}")
    expect(strings_in(first) == [ids[0]], f"the first answer: {first.stdout}")
    app = e2e.bus_started_app()
    metas = bus_call(e2e, PROVIDER, f"{GNOME}.GetResultMetas", f"array:string:{ids[0]}")
    expect("Plumber" in metas.stdout, f"GetResultMetas: {metas.stdout}{metas.stderr}")

    app.settle(2.0)
    expect(not visible_x_windows(e2e, app.pid), "a window appeared before a result was chosen")
    expect(not app.windows(), f"windows before a result was chosen: {[w.name for w in app.windows()]}")
    e2e.screenshot("before-activation")

    chosen = bus_call(e2e, PROVIDER, f"{GNOME}.ActivateResult", f"string:{ids[0]}", "array:string:plumber",
                      "uint32:0")
    expect(chosen.returncode == 0, f"ActivateResult: {chosen.stderr}")
    main = app.wait_for_window(MAIN)
    app.wait_until(lambda: selected_row(main, "Plumber"), "the chosen note selected")
    expect(len(app.windows_named(MAIN)) == 1, f"windows: {[w.name for w in app.windows()]}")


def test_the_actions_answer_with_the_stores_sentence_when_it_cannot_open(e2e):
    e2e.data_dir.mkdir(parents=True, exist_ok=True)
    e2e.store_file.write_bytes(b"this is not a store " * 400)
    app = e2e.launch()
    main = app.wait_for_window(MAIN)
    app.wait_for(role="label", name="Couldn't Open Your Notes", within=main)
    shown = {node.name for node in main.walk() if node.role == "label"}

    made = bus_call(e2e, "/org/pellora/PelloraAI", "org.pellora.PelloraAI.Actions.CreateNote",
                    "string:Buy milk", "string:")
    expect(made.returncode != 0, f"CreateNote answered: {made.stdout}")
    sentence = made.stderr.strip().split(": ", 1)[-1]
    expect("StoreUnavailable" in made.stderr and sentence in shown,
           f"the action's answer {made.stderr!r} is not the sentence the window shows {shown}")


def test_a_copy_on_another_bus_keeps_the_store_and_a_later_start_says_so(e2e):
    store_with_notes(e2e, [("Plumber", "Invoice from the plumber")])
    other_bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                 stdout=subprocess.PIPE, text=True, env=e2e.env)
    e2e._helpers.append(other_bus)
    other_address = other_bus.stdout.readline().strip()
    elsewhere = subprocess.Popen([e2e.app_binary], env=dict(e2e.env, DBUS_SESSION_BUS_ADDRESS=other_address),
                                 cwd=e2e.home, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    e2e._helpers.append(elsewhere)
    # The copy that holds the store names its bus in the lock file beside it.
    other_id = subprocess.run(["dbus-send", f"--bus={other_address}", "--print-reply", "--dest=org.freedesktop.DBus",
                               "/org/freedesktop/DBus", "org.freedesktop.DBus.GetId"],
                              capture_output=True, text=True, timeout=30).stdout.split('"')[1]
    lock = e2e.store_file.with_name(e2e.store_file.name + ".lock")
    deadline = time.monotonic() + 30
    while not (lock.exists() and lock.read_text().strip() == f"bus:{other_id}"):
        expect(time.monotonic() < deadline and elsewhere.poll() is None, "the copy on the other bus never took the store")
        time.sleep(0.1)

    app = e2e.launch()
    main = app.wait_for_window(MAIN)
    app.wait_for(role="label", name="Couldn't Open Your Notes", within=main)
    app.wait_for(role="label", within=main,
                 name="Your notes are open in another copy of Pellora AI. Quit that copy, then open Pellora AI again.")
    made = bus_call(e2e, "/org/pellora/PelloraAI", "org.pellora.PelloraAI.Actions.CreateNote",
                    "string:Buy milk", "string:")
    expect(made.returncode != 0 and "another copy of Pellora AI" in made.stderr, f"CreateNote: {made.stderr}")
    e2e.screenshot("store-held-elsewhere")
    elsewhere.terminate()
    elsewhere.wait(30)
    expect(len(read_notes(e2e.store_file, ("title",))) == 1, "the store changed")


def test_another_program_holding_the_store_is_named_at_once(e2e):
    store_with_notes(e2e, [("Plumber", "Invoice from the plumber")])
    lock = e2e.store_file.with_name(e2e.store_file.name + ".lock")
    # A backup or sync tool holding the lock: one process, which lets it go when it ends.
    holder = subprocess.Popen(["flock", "--no-fork", "--exclusive", str(lock), "sh", "-c", "echo held; exec sleep 600"],
                              stdout=subprocess.PIPE, text=True)
    e2e._helpers.append(holder)
    expect(holder.stdout.readline().strip() == "held", "flock never took the lock")

    app = e2e.launch()
    main = app.wait_for_window(MAIN)
    app.wait_for(role="label", name="Couldn't Open Your Notes", within=main)
    sentence = (f"Your notes are in use by another program, “sleep” (process {holder.pid}). "
                "Quit that program, then open Pellora AI again.")
    app.wait_for(role="label", within=main, name=sentence)
    made = bus_call(e2e, "/org/pellora/PelloraAI", "org.pellora.PelloraAI.Actions.CreateNote",
                    "string:Buy milk", "string:")
    expect(made.returncode != 0 and sentence in made.stderr, f"CreateNote: {made.stderr}")
    e2e.screenshot("store-held-by-another-program")
    holder.kill()
    holder.wait(30)
    expect(len(read_notes(e2e.store_file, ("title",))) == 1, "the store changed")
