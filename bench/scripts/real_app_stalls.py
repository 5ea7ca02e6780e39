#!/usr/bin/python3
"""The real app's stalls during heavy user actions, with input through the X server.

Runs the built app on a private X display and session bus (the end-to-end scenarios' world,
tests/e2e/run_scenario.py) with its stall probe on (PELLORA_STALL_PROBE, src/base/StallProbe.h: a
1 ms timer on the GUI thread writing every gap of 5 ms or more), drives it with xdotool and the
session bus, and reports per scenario the longest gap and the 90th percentile of the steps' longest
gaps (a step: one key, click, paste or bus call, until the next one).

    /usr/bin/python3 tests/e2e/run_scenario.py bench/scripts/real_app_stalls.py measure \\
        --app build/src/pellora --artifacts /tmp/stalls --timeout 3600

`measure` works on a store of 10,000 notes and the large notes; `smoke` on a small store, to check
that every scenario still runs (ctest -L bench; its figures mean nothing). The report is printed
and written to <artifacts>/real_app_stalls.<measure|smoke>.md and .json. The store's maker and
the clipboard's owner are bench_real_app_fixtures, beside the app in the build.

The app is measured without its accessibility bridge (no screen reader, as most users run it):
the controls' places on screen are read once through the accessibility tree in a start of their
own, and the measured starts click at those places.
"""

import base64
import json
import math
import os
import re
import shutil
import sqlite3
import struct
import subprocess
import time
import zlib
from pathlib import Path

from pellora_e2e import App, ScenarioFailure, expect

LARGE_NOTE = "Large quarterly review"
PHOTO_NOTE = "Site visit photos"
PASTE_NOTE = "Paste target"
MAIN = "Pellora AI"

FULL = {
    "notes": 10_000, "photo_pixels": 5000, "large": "large", "bursts": ["first burst of typing here",
                                                                       " then a second one", " and the third"],
    "nested": 25_000, "images": 4000, "ids": 1_000_000, "scroll_steps": 50, "long_text": 1_000_000,
}
SMOKE = {
    "notes": 60, "photo_pixels": 300, "large": "small", "bursts": ["one", " two", " three"],
    "nested": 300, "images": 40, "ids": 2000, "scroll_steps": 3, "long_text": 2000,
}


def measure(e2e):
    Run(e2e, FULL, "measure").all()


def smoke(e2e):
    Run(e2e, SMOKE, "smoke").all()


class Run:
    def __init__(self, e2e, config, name):
        self.e2e = e2e
        self.config = config
        self.name = name
        self.build = Path(e2e.app_binary).resolve().parents[1]
        self.tool = os.environ.get("PELLORA_REAL_APP_FIXTURES") or str(self.build / "bench" / "bench_real_app_fixtures")
        self.work = e2e.home / "stall-run"
        self.work.mkdir()
        self.places = {}
        self.results = []  # one dict per scenario, in order
        self.failures = []

    # ---- The whole run ----

    def all(self):
        self.make_fixtures()
        self.locate()
        for group in (self.large_note, self.list_and_search, self.pastes, self.photos, self.bus_calls):
            try:
                group()
            except (ScenarioFailure, subprocess.SubprocessError, OSError) as error:
                self.failures.append(f"{group.__name__}: {error}")
                self.e2e.screenshot(f"{group.__name__}.failure")
            finally:
                self.end_apps()
        self.report()
        expect(not self.failures, "scenarios failed: " + "; ".join(self.failures))

    # ---- Fixtures: the store, kept pristine for every start, and the HTML to paste ----

    def make_fixtures(self):
        env = dict(self.e2e.env, QT_QPA_PLATFORM="offscreen")
        config = self.config
        subprocess.run([self.tool, "store", str(config["notes"]), str(config["photo_pixels"]), config["large"]],
                       env=env, check=True, timeout=1800)
        self.pristine = self.work / "pristine"
        self.pristine.mkdir()
        for file in self.store_files():
            shutil.copy2(file, self.pristine / file.name)
        nested = config["nested"]
        (self.work / "nested.html").write_text(
            "<html><body>" + "<ul><li>" * nested + "<b>deep</b>" + "</li></ul>" * nested + "</body></html>")
        images = "".join(f'<img src="data:image/png;base64,{base64.b64encode(_png(i)).decode()}">'
                         for i in range(config["images"]))
        (self.work / "images.html").write_text(f"<html><body><p>{images}</p></body></html>")

    def store_files(self):
        return [file for file in self.e2e.data_dir.glob("default.store*") if not file.name.endswith(".lock")]

    def restore_store(self):
        for file in self.store_files():
            file.unlink()
        for file in self.pristine.iterdir():
            shutil.copy2(file, self.e2e.data_dir / file.name)

    # ---- Where the controls are, read through the accessibility tree in a start of its own ----

    def locate(self):
        self.restore_store()
        app = self.e2e.launch()
        main = app.wait_for_window(MAIN, timeout=120)
        notes = app.wait_for(name="Notes", within=main, timeout=60)
        for title in (LARGE_NOTE, PHOTO_NOTE, PASTE_NOTE):
            row = app.wait_until(lambda: next((n for n in notes.walk() if n.name.startswith(title + ",")
                                               or n.name == title), None), f"the row of {title}", timeout=60)
            self.places[title] = _centre(row.extents())
        sidebar = app.wait_for(name="Sidebar", within=main)
        for label in ("All Notes", "Starred", "Pinned"):
            row = app.wait_until(lambda: next((n for n in sidebar.walk() if n.name == label
                                               or n.name.startswith(label + ",")), None), f"the sidebar's {label}")
            self.places[label] = _centre(row.extents())
        # The first tag the sidebar shows on screen ("meeting, 412 notes").
        _, top, _, height = sidebar.extents()
        tag = app.wait_until(lambda: next((n for n in sidebar.walk() if re.fullmatch(r"\S+, [0-9,]+ notes?", n.name)
                                           and top <= _centre(n.extents())[1] < top + height), None),
                             "a tag on screen in the sidebar")
        self.places["tag"] = _centre(tag.extents())
        search = app.wait_for(role="text", name="Search notes and photos", within=main)
        self.places["search"] = _centre(search.extents())
        self.click(self.places[PASTE_NOTE])
        body = app.wait_for(role="text", name="Note body", within=main, timeout=60)
        x, y, width, height = body.extents()
        self.places["body"] = (x + width // 2, y + height // 2)
        # Its top left corner, in the margin: a click there lands on no link or picture.
        self.places["body_corner"] = (x + 3, y + 3)
        # Below the paste target's one line, where a click puts the caret at its end.
        self.places["body_end"] = (x + width // 2, y + height - 20)
        self.e2e.screenshot("located")
        self.quit(app)

    # ---- Starting and ending the measured app ----

    def start(self, group):
        """Starts the app on the pristine store with its stall probe and without its accessibility
        bridge; returns once its window shows and its start-up work is done."""
        self.restore_store()
        self.e2e.write_settings({"uiTestingInMemoryStore": True, "hasCompletedOnboarding": True})
        self.probe_file = self.work / f"{group}.stalls"
        env = dict(self.e2e.env)
        for name in ("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_ACCESSIBILITY"):
            env.pop(name, None)
        env["PELLORA_STALL_PROBE"] = str(self.probe_file)
        log = open(self.e2e.artifacts_dir / f"{self.e2e.name}.{group}.app.log", "ab")
        process = subprocess.Popen([self.e2e.app_binary], env=env, cwd=self.e2e.home, stdout=log,
                                   stderr=subprocess.STDOUT)
        log.close()
        self.app = App(self.e2e, process)
        self.e2e.apps.append(self.app)
        found = self.xdotool("search", "--sync", "--onlyvisible", "--pid", str(process.pid), "--name", ".",
                             timeout=180).split()
        expect(found, "the app showed no window")
        self.window = found[0]
        self.xdotool("windowfocus", "--sync", self.window)
        self.settle(limit=180)
        self.steps = []
        self.loads = {}  # the load average as each scenario began

    def quit(self, app):
        self.xdotool("key", "--clearmodifiers", "ctrl+q")
        try:
            app.wait_for_exit(timeout=60)
        except ScenarioFailure:
            app.process.terminate()
            app.wait_for_exit(timeout=30)

    def end_apps(self):
        app = getattr(self, "app", None)
        if app is not None and app.is_running():
            self.quit(app)
        self.app = None

    def settle(self, limit=120.0, quiet=1.0):
        """Waits until the app has used under a fifth of a processor for `quiet` seconds (the
        probe's ticks alone cost up to a tenth on a busy machine); gives up after `limit` seconds,
        as the figures then say."""
        pid = self.app.pid
        deadline = time.monotonic() + limit
        history = [(time.monotonic(), _cpu_seconds(pid))]
        while time.monotonic() < deadline:
            expect(self.app.is_running(), f"the app ended with status {self.app.process.returncode}")
            time.sleep(0.1)
            history.append((time.monotonic(), _cpu_seconds(pid)))
            while len(history) > 2 and history[1][0] <= history[-1][0] - quiet:
                history.pop(0)
            (t0, c0), (t1, c1) = history[0], history[-1]
            if t1 - t0 >= quiet and (c1 - c0) / (t1 - t0) < 0.2:
                return True
        return False

    # ---- Input through the X server, each step marked on the monotonic clock ----

    def xdotool(self, *arguments, timeout=60):
        done = subprocess.run(["xdotool", *arguments], env=self.e2e.x_env, capture_output=True, text=True,
                              timeout=timeout)
        expect(done.returncode == 0, f"xdotool {' '.join(arguments[:2])} failed: {done.stderr.strip()}")
        return done.stdout

    def click(self, place):
        self.point_at(place)
        self.xdotool("click", "1")

    def point_at(self, place):
        """Moves the pointer there, unless it is there: a move to where it already is can wait a
        long time for a motion that never comes."""
        where = self.xdotool("getmouselocation", "--shell")
        if f"X={place[0]}\nY={place[1]}\n" not in where:
            self.xdotool("mousemove", "--sync", str(place[0]), str(place[1]))

    def key(self, name):
        self.xdotool("key", "--clearmodifiers", name)

    def step(self, scenario, what, act, pause=0.0):
        """Does one user action as a step of `scenario`, then waits `pause` seconds."""
        self.loads.setdefault(scenario, os.getloadavg()[0])
        self.steps.append((scenario, what, time.monotonic()))
        act()
        if pause:
            time.sleep(pause)

    def finish(self, scenario, note="", limit=120.0):
        """Ends a scenario once the app has settled, and adds its figures."""
        settled = self.settle(limit=limit)
        ended = time.monotonic()
        self.steps.append((scenario, None, ended))
        load = f"load {self.loads[scenario]:.1f}–{os.getloadavg()[0]:.1f}"
        note = "; ".join(part for part in (load, note, "" if settled else "still busy at the end") if part)
        self.results.append(self.figures(scenario, note))
        print(render(self.results[-1:]).splitlines()[-1], flush=True)
        self.write_report()  # so far: a run cut short keeps what it measured

    # ---- The scenarios, each group in a fresh app on the pristine store ----

    def large_note(self):
        self.start("large_note")
        self.step("open the large note", "click its row", lambda: self.click(self.places[LARGE_NOTE]))
        self.finish("open the large note")
        self.click(self.places["body_corner"])
        self.step("go to its end", "ctrl+End", lambda: self.key("ctrl+End"))
        self.finish("go to its end")
        saved = 0
        for burst in self.config["bursts"]:
            for character in burst:
                self.step("type through three autosaves", repr(character),
                          lambda: self.xdotool("type", "--delay", "0", character), pause=0.08)
            # Over a second's pause, so the autosave runs; seen in the file when it has.
            waited = time.monotonic() + 15
            time.sleep(1.2)
            while time.monotonic() < waited and not self.stored_body_has(LARGE_NOTE, burst.strip()):
                time.sleep(0.3)
            saved += self.stored_body_has(LARGE_NOTE, burst.strip())
        self.finish("type through three autosaves", f"{saved} autosaves seen")
        self.step("leave the large note", "click another row", lambda: self.click(self.places[PASTE_NOTE]))
        self.finish("leave the large note")
        self.quit(self.app)

    def list_and_search(self):
        self.start("list")
        for label in ("Starred", "Pinned", "tag", "All Notes", "Starred", "All Notes"):
            self.step("sidebar switch", label, lambda: self.click(self.places[label]), pause=0.3)
        self.finish("sidebar switch")
        self.click(self.places["search"])
        self.settle()
        for character in "meeting":
            self.step("search", character, lambda: self.key(character), pause=0.15)
        for _ in range(4):
            self.step("search", "BackSpace", lambda: self.key("BackSpace"), pause=0.15)
        self.finish("search")
        self.quit(self.app)

    def pastes(self):
        self.start("paste")
        self.click(self.places[PASTE_NOTE])
        self.settle()
        for scenario, html in (("paste nested lists", "nested.html"), ("paste many images", "images.html")):
            self.click(self.places["body_end"])
            self.key("ctrl+End")
            owner = subprocess.Popen([self.tool, "clipboard", str(self.work / html)], env=self.e2e.x_env,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            try:
                expect(owner.stdout.readline().strip() == "owned", "the clipboard's owner did not start")
                self.settle()
                self.step(scenario, "ctrl+v", lambda: self.key("ctrl+v"))
                self.finish(scenario, limit=600)
            finally:
                owner.terminate()
                owner.wait(30)
        self.quit(self.app)

    def photos(self):
        self.start("photos")
        self.step("open the photo note", "click its row", lambda: self.click(self.places[PHOTO_NOTE]))
        self.finish("open the photo note")
        self.point_at(self.places["body"])
        for _ in range(self.config["scroll_steps"]):
            self.step("scroll the photo note", "wheel down 3",
                      lambda: self.xdotool("click", "--repeat", "3", "--delay", "10", "5"), pause=0.15)
        self.finish("scroll the photo note", limit=180)
        self.quit(self.app)

    def bus_calls(self):
        from gi.repository import Gio, GLib

        self.start("bus")
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        owned = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                              GLib.Variant("(s)", ("org.pellora.PelloraAI",)), None, Gio.DBusCallFlags.NONE, 10_000,
                              None).unpack()[0]
        expect(owned, "the app does not own its name on the session bus")
        count, long_text = self.config["ids"], self.config["long_text"]
        calls = [
            ("NoteEntities", "/org/pellora/PelloraAI", "org.pellora.PelloraAI.Actions",
             lambda: GLib.Variant("(as)", (["0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"] * count,))),
            ("GetInitialResultSet", "/org/pellora/PelloraAI/SearchProvider", "org.gnome.Shell.SearchProvider2",
             lambda: GLib.Variant("(as)", (["e"] * count,))),
            ("Match", "/org/pellora/PelloraAI/KRunner", "org.kde.krunner1",
             lambda: GLib.Variant("(s)", ("meeting " * (long_text // 8),))),
            ("CreateNote", "/org/pellora/PelloraAI", "org.pellora.PelloraAI.Actions",
             lambda: GLib.Variant("(ss)", ("word " * (long_text // 5), "A note from the bus"))),
        ]
        self.settle()
        answers = []
        for method, path, interface, arguments in calls:
            message = arguments()  # built before the step: the caller's work, not the app's

            def call():
                started = time.monotonic()
                try:
                    bus.call_sync("org.pellora.PelloraAI", path, interface, method, message, None,
                                  Gio.DBusCallFlags.NONE, 600_000, None)
                    answer = "answered"
                except GLib.Error as error:
                    answer = Gio.DBusError.get_remote_error(error) or error.message
                answers.append(f"{method}: {answer.rsplit('.', 1)[-1]} in {time.monotonic() - started:.1f} s")

            self.step("oversized bus calls", method, call, pause=0.3)
        self.finish("oversized bus calls", ", ".join(answers))
        self.quit(self.app)

    # ---- Reading the probe's file ----

    def stored_body_has(self, title, text):
        connection = sqlite3.connect(self.e2e.store_file, timeout=5)
        try:
            row = connection.execute('SELECT instr("bodyText", ?) FROM "Note" WHERE title = ?', (text, title)).fetchone()
        except sqlite3.Error:
            return False
        finally:
            connection.close()
        return bool(row and row[0])

    def figures(self, scenario, note):
        gaps = read_gaps(self.probe_file)
        marks = [(what, at) for name, what, at in self.steps if name == scenario]
        return {"scenario": scenario, "note": note.strip(), **summarise(gaps, marks)}

    def report(self):
        print(render(self.results))
        self.write_report()

    def write_report(self):
        table = render(self.results)
        (self.e2e.artifacts_dir / f"real_app_stalls.{self.name}.md").write_text(table + "\n")
        (self.e2e.artifacts_dir / f"real_app_stalls.{self.name}.json").write_text(
            json.dumps({"results": self.results, "failures": self.failures}, indent=1) + "\n")


def read_gaps(path):
    """The probe's gaps as (start, end, ms, busy ms), times on the monotonic clock."""
    gaps = []
    for line in Path(path).read_text().splitlines():
        fields = line.split()
        if len(fields) == 6 and fields[0] == "gap":
            ms, end, busy = float(fields[1]), float(fields[3]), float(fields[5])
            gaps.append((end - (ms + 1) / 1000, end, ms, busy))
    return gaps


def summarise(gaps, marks):
    """Figures of one scenario from its marks: (what, when) per step, then (None, when) at its end.
    A gap belongs to the step during which it began; a step without a gap on file had none over
    the probe's threshold (0 here)."""
    per_step, longest = [], (0.0, 0.0)
    over_50 = 0
    for (what, start), (_, stop) in zip(marks, marks[1:]):
        inside = [gap for gap in gaps if start <= gap[0] < stop]
        per_step.append(max((gap[2] for gap in inside), default=0.0))
        over_50 += sum(1 for gap in inside if gap[2] > 50)
        for gap in inside:
            longest = max(longest, (gap[2], gap[3]))
    return {"steps": len(per_step), "longest_ms": longest[0], "longest_busy_ms": longest[1],
            "p90_ms": percentile(per_step, 90), "gaps_over_50": over_50,
            "seconds": marks[-1][1] - marks[0][1] if marks else 0.0}


def percentile(values, rank):
    """The nearest-rank percentile; 0 of none."""
    if not values:
        return 0.0
    ordered = sorted(values)
    return ordered[max(0, math.ceil(rank / 100 * len(ordered)) - 1)]


def render(results):
    lines = ["| scenario | steps | longest stall | of it the GUI thread's work | p90 of the steps | gaps over 50 ms | notes |",
             "|---|---|---|---|---|---|---|"]
    for result in results:
        lines.append(f"| {result['scenario']} | {result['steps']} | {_ms(result['longest_ms'])} | "
                     f"{_ms(result['longest_busy_ms'])} | {_ms(result['p90_ms'])} | {result['gaps_over_50']} | "
                     f"{result['note']} |")
    return "\n".join(lines)


def _ms(value):
    return "under 5 ms" if value == 0 else f"{value:,.0f} ms"


def _centre(extents):
    x, y, width, height = extents
    return (x + width // 2, y + height // 2)


def _cpu_seconds(pid):
    """The process's user and system time."""
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return 0.0
    fields = stat[stat.rfind(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def _png(number):
    """An 8 x 8 PNG of one colour, a different one for each number under 65,536."""
    colour = bytes((number % 256, number // 256 % 256, 128))
    raw = b"".join(b"\x00" + colour * 8 for _ in range(8))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 8, 8, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
