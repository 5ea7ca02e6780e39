#!/usr/bin/python3
"""The real app's stalls during heavy user actions, with input through the X server.

Runs the built app on a private X display and session bus (the end-to-end scenarios' world,
tests/e2e/run_scenario.py) with its stall probe on (PELLORA_STALL_PROBE, src/base/StallProbe.h: a
1 ms timer on the GUI thread writing every gap of 5 ms or more), drives it with xdotool and the
session bus, and reports per scenario the longest gap, the GUI thread's own work in it, the 90th
percentile of the steps' longest gaps and the GUI thread's processor time over the steps (a step:
one key, click, paste or bus call, until the next one), and the same per step.

    python3 bench/scripts/real_app_stalls.py measure --app build/src/pellora --artifacts /tmp/stalls

(or through tests/e2e/run_scenario.py with `measure` or `smoke` as the test function).
`measure` works on a store of 10,000 notes and the large notes (5 MB of mixed formatting, 5 MB in
200,000 formatted runs, 12 and 30 MB of short lines); `smoke` on a small store, to check that every
scenario still runs (ctest -L bench; its figures mean nothing). The report is printed and written
to <artifacts>/real_app_stalls.<measure|smoke>.md and .json. The store's maker and the clipboard's
owner are bench_real_app_fixtures, beside the app in the build; PELLORA_STALL_GROUPS (comma
separated, --groups) runs only some groups.

Every gap is counted: the probe's file is read once the group's app has quit, so a gap still open
when a step settled is counted for the step in which it began, and one that began after the
settling, before the next step, counts for that step as its follow-up. A step has settled when the
GUI thread's own processor time grew by less than 20 ms in a second beyond what it takes idle (the
probe's ticks, measured once start-up is over: 5–80 ms a second, more on a busier machine); not the
process's share: a busy GUI thread on a loaded machine may get under a fifth of a processor. Opening
a note settles only once the whole process is quiet too: a large body is read and decoded on a
worker while the GUI thread idles, and the note shows "Loading this note's text…" and takes no key
until it is shown (its arrival and layout then count for the opening, not for the next step).

Typing checks that the typed words reach the store file: each burst goes into a body that is shown
(opened as above, clicked in its text), and the file's bodyText of the note with that title is read
until it holds the burst's words, for up to a minute after the last key ("autosave seen"). When it
does not, the screen is kept (<artifacts>/…no-autosave.<scenario>.png) and the note says whether the
store could not be read.

The app is measured without its accessibility bridge (no screen reader, as most users run it):
the controls' places on screen are read once through the accessibility tree in a start of their
own, and the measured starts click at those places. The list is sorted by date created, so a note
typed into keeps its row.
"""

import argparse
import base64
import json
import math
import os
import re
import shutil
import sqlite3
import struct
import subprocess
import sys
import time
import zlib
from pathlib import Path

try:
    from pellora_e2e import App, ScenarioFailure, expect
except ImportError:  # started by hand (below): the scenario runner starts it again in its world
    App = ScenarioFailure = expect = None

LARGE_NOTE = "Large quarterly review"
PHOTO_NOTE = "Site visit photos"
PASTE_NOTE = "Paste target"
RUNS_NOTE = "Formatted runs"
BUILD_LOG = "Build log"
SERVER_LOG = "Server log"
ROWS = (LARGE_NOTE, PHOTO_NOTE, PASTE_NOTE, RUNS_NOTE, BUILD_LOG, SERVER_LOG)
# A line found once in each note's middle (bench_real_app_fixtures writes "Halfway mark" in the
# bodies it makes; the 5 MB note's 26th of 50 sections is its middle).
MIDDLE = {LARGE_NOTE: "Section 26", SERVER_LOG: "Halfway mark"}
MAIN = "Pellora AI"
CHAT = "AI Chat"
CHAT_MODEL_FILE = "google_gemma-3n-E4B-it-Q4_K_M.gguf"
SETTINGS = {"uiTestingInMemoryStore": True, "hasCompletedOnboarding": True, "notesListSort": "created"}
# Settled: the GUI thread used less than this in the last second.
SETTLED_MS_PER_SECOND = 20

FULL = {
    "notes": 10_000, "photo_pixels": 5000, "large": "large", "bursts": ["first burst of typing here",
                                                                       " then a second one", " and the third"],
    "nested": 25_000, "images": 4000, "ids": 1_000_000, "scroll_steps": 50, "long_text": 1_000_000,
    "flood": 2000, "sizes": {LARGE_NOTE: "5 MB", RUNS_NOTE: "5 MB in 200,000 runs", BUILD_LOG: "12 MB",
                             SERVER_LOG: "30 MB"},
}
SMOKE = {
    "notes": 60, "photo_pixels": 300, "large": "small", "bursts": ["one", " two", " three"],
    "nested": 300, "images": 40, "ids": 2000, "scroll_steps": 3, "long_text": 2000, "flood": 50,
    "sizes": {LARGE_NOTE: "small", RUNS_NOTE: "small runs", BUILD_LOG: "small log", SERVER_LOG: "longer log"},
}
QUESTION = "When is the budget meeting?"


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
        self.model_tool = (os.environ.get("PELLORA_E2E_TINY_CHAT_MODEL_TOOL")
                           or str(self.build / "tests" / "e2e" / "pellora_make_tiny_chat_model"))
        self.work = e2e.home / "stall-run"
        self.work.mkdir()
        self.places = {}
        self.results = []  # one dict per scenario, in order
        self.failures = []
        self.marks = []  # (scenario, what or None at its settling, monotonic time, GUI thread seconds)
        self.settled = {}  # scenario: its note (load, settled or not)
        self.app = None
        self.store_error = None

    def size(self, title):
        return self.config["sizes"][title]

    # ---- The whole run ----

    def all(self):
        self.make_fixtures()
        self.locate()
        groups = (self.large_note, self.server_log, self.other_bodies, self.list_and_search, self.pastes, self.photos,
                  self.bus_calls, self.chat, self.chat_with_a_model)
        chosen = [name for name in os.environ.get("PELLORA_STALL_GROUPS", "").split(",") if name]
        for group in groups:
            if chosen and group.__name__ not in chosen:
                continue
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
                       env=env, check=True, timeout=3600)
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
        app = self.e2e.launch(settings=SETTINGS)
        main = app.wait_for_window(MAIN, timeout=300)
        notes = app.wait_for(name="Notes", within=main, timeout=120)
        for title in ROWS:
            row = app.wait_until(lambda: next((n for n in notes.walk() if n.name.startswith(title + ",")
                                               or n.name == title), None), f"the row of {title}", timeout=120)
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
        self.e2e.write_settings(SETTINGS)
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
                             timeout=300).split()
        expect(found, "the app showed no window")
        self.window = found[0]
        self.xdotool("windowfocus", "--sync", self.window)
        self.calibrate()
        self.marks = []
        self.settled = {}
        self.loads = {}  # the load average as each scenario began
        self.quit_at = None

    def quit(self, app):
        if app is self.app:
            self.quit_at = time.monotonic()
            self.xdotool("windowfocus", "--sync", self.window)
        self.xdotool("key", "--clearmodifiers", "ctrl+q")
        try:
            app.wait_for_exit(timeout=120)
        except ScenarioFailure:
            app.process.terminate()
            app.wait_for_exit(timeout=30)
        if app is self.app:
            self.conclude()

    def end_apps(self):
        app = self.app
        if app is not None and app.is_running():
            try:
                self.quit(app)
            except (ScenarioFailure, subprocess.SubprocessError, OSError) as error:
                self.failures.append(f"quitting: {error}")
                app.process.kill()
                app.process.wait(30)
        self.conclude()  # what an app that ended by itself had measured
        self.app = None

    def gui_seconds(self):
        return _thread_cpu_seconds(self.app.pid)

    def gui_rates(self, seconds):
        """The GUI thread's processor time in each of the next `seconds` seconds, in ms."""
        rates, before = [], self.gui_seconds()
        for _ in range(seconds):
            time.sleep(1.0)
            expect(self.app.is_running(), f"the app ended with status {self.app.process.returncode}")
            now = self.gui_seconds()
            rates.append((now - before) * 1000)
            before = now
        return rates

    def calibrate(self, limit=300.0):
        """The GUI thread's time a second when it is idle: the probe's 1,000 ticks a second alone
        cost it 5–80 ms, more the busier the machine. Taken once start-up is over, when three
        seconds in a row differ by under 15 ms and none is over 300 ms."""
        deadline = time.monotonic() + limit
        rates = self.gui_rates(3)
        while time.monotonic() < deadline and (max(rates) - min(rates) >= 15 or max(rates) > 300):
            rates = rates[1:] + self.gui_rates(1)
        self.idle_ms = sorted(rates)[1]
        print(f"the GUI thread idle: {self.idle_ms:.0f} ms a second (the probe's ticks)", flush=True)
        # The whole process idle: the GUI thread's ticks and whatever its other threads keep doing.
        before, rates = self.process_seconds(), []
        for _ in range(3):
            time.sleep(1.0)
            now = self.process_seconds()
            rates.append((now - before) * 1000)
            before = now
        self.process_idle_ms = max(sorted(rates)[1], self.idle_ms)
        print(f"the process idle: {self.process_idle_ms:.0f} ms a second", flush=True)

    def process_seconds(self):
        return _process_cpu_seconds(self.app.pid)

    def settle(self, limit=120.0, quiet=1.0, whole_process=False):
        """Waits until the GUI thread's own processor time grew by less than 20 ms in `quiet`
        seconds beyond what its idle ticking takes (calibrate) and, with `whole_process`, the
        process's too over two seconds (its workers done: a body read on one); gives up after
        `limit` seconds, as the figures then say."""
        deadline = time.monotonic() + limit
        history = [(time.monotonic(), self.gui_seconds(), self.process_seconds())]
        window = max(quiet, 2.0) if whole_process else quiet
        while time.monotonic() < deadline:
            expect(self.app.is_running(), f"the app ended with status {self.app.process.returncode}")
            time.sleep(0.1)
            history.append((time.monotonic(), self.gui_seconds(), self.process_seconds()))
            while len(history) > 2 and history[1][0] <= history[-1][0] - window:
                history.pop(0)
            (t0, _, p0), (t1, c1, p1) = history[0], history[-1]
            if t1 - t0 < window:
                continue
            tg, cg, _ = [entry for entry in history if entry[0] <= t1 - quiet][-1]
            gui_quiet = (c1 - cg) * 1000 < (self.idle_ms + SETTLED_MS_PER_SECOND) * (t1 - tg) / quiet
            process_quiet = (p1 - p0) * 1000 < (self.process_idle_ms + SETTLED_MS_PER_SECOND) * (t1 - t0)
            if gui_quiet and (process_quiet or not whole_process):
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

    def type(self, character):
        self.xdotool("type", "--delay", "0", character)

    def step(self, scenario, what, act, pause=0.0):
        """Does one user action as a step of `scenario`, then waits `pause` seconds."""
        self.loads.setdefault(scenario, os.getloadavg()[0])
        self.marks.append((scenario, what, time.monotonic(), self.gui_seconds()))
        act()
        if pause:
            time.sleep(pause)

    def finish(self, scenario, note="", limit=120.0, whole_process=False):
        """Ends a scenario once the app has settled; its figures are read when the app has quit."""
        settled = self.settle(limit=limit, whole_process=whole_process)
        self.marks.append((scenario, None, time.monotonic(), self.gui_seconds()))
        load = f"load {self.loads[scenario]:.1f}–{os.getloadavg()[0]:.1f}"
        idle = f"idle {self.idle_ms:.0f} ms/s"
        self.settled[scenario] = "; ".join(part for part in (load, idle, note, "" if settled else "still busy at the end")
                                           if part)
        print(f"{scenario}: done ({self.settled[scenario]})", flush=True)

    def conclude(self):
        """The figures of the scenarios of the app that just quit, from its whole probe file."""
        if not getattr(self, "marks", None):
            return
        if self.quit_at is None:
            self.quit_at = time.monotonic()
        gaps = read_gaps(self.probe_file) if self.probe_file.exists() else []
        names = list(dict.fromkeys(scenario for scenario, _, _, _ in self.marks))
        for scenario in names:
            marks = [(what, at, cpu) for name, what, at, cpu in self.marks if name == scenario]
            if marks[-1][0] is not None:  # stopped by a failure before it settled
                marks.append((None, self.quit_at, marks[-1][2]))
                self.settled.setdefault(scenario, "stopped before it settled")
            ended = marks[-1][1]
            until = next((at for name, what, at, _ in self.marks if at > ended and name != scenario), self.quit_at)
            figures = summarise(gaps, marks, until=until, idle_ms=self.idle_ms)
            extra = []
            if figures["open_at_settle"]:
                extra.append(f"{figures['open_at_settle']} gap(s) still open as it settled")
            if figures["after_settling"]:
                extra.append(f"{figures['after_settling']} gap(s) after it settled")
            note = "; ".join([self.settled.get(scenario, "")] + extra).strip("; ")
            self.results.append({"scenario": scenario, "note": note, "idle_ms": self.idle_ms, **figures})
            print(render(self.results[-1:]).splitlines()[-1], flush=True)
        self.marks = []
        self.write_report()  # so far: a run cut short keeps what it measured

    # ---- Typing in a note ----

    def type_burst(self, scenario, title, burst, wait=60.0):
        """Types `burst` a key a step, then pauses over a second so the autosave runs; true once
        the store file holds it (the screen is kept when it does not)."""
        for character in burst:
            self.step(scenario, repr(character), lambda: self.type(character), pause=0.08)
        waited = time.monotonic() + wait
        time.sleep(1.2)
        while time.monotonic() < waited and not self.stored_body_has(title, burst.strip()):
            time.sleep(0.3)
        if self.stored_body_has(title, burst.strip()):
            return True
        self.e2e.screenshot("no-autosave." + re.sub(r"[^A-Za-z0-9]+", "_", scenario))
        return False

    def saved_note(self, saved):
        if saved:
            return "autosave seen"
        return "no autosave seen" + (f" (the store could not be read: {self.store_error})" if self.store_error else "")

    def open_note(self, title, scenario, limit=300.0):
        """Clicks the note's row and waits until its body is shown: the whole process is quiet."""
        self.step(scenario, "click its row", lambda: self.click(self.places[title]))
        self.finish(scenario, limit=limit, whole_process=True)

    def type_at_top(self, title, words, limit=300.0):
        scenario = f"type at the top of the {self.size(title)} note"
        self.step(scenario, "click in the body", lambda: self.click(self.places["body_corner"]), pause=0.3)
        self.step(scenario, "ctrl+Home", lambda: self.key("ctrl+Home"), pause=0.3)
        saved = self.type_burst(scenario, title, words)
        self.finish(scenario, self.saved_note(saved), limit=limit)

    def type_in_middle(self, title, words, limit=300.0):
        """Finds the note's middle line with the find bar (its match stays selected when the bar
        closes), then types after it."""
        scenario = f"find the middle of the {self.size(title)} note"
        self.step(scenario, "ctrl+f", lambda: self.key("ctrl+f"), pause=0.3)
        for character in MIDDLE[title]:
            self.step(scenario, repr(character), lambda: self.type(character), pause=0.15)
        self.step(scenario, "Escape", lambda: self.key("Escape"))
        self.finish(scenario, limit=limit)
        scenario = f"type in the middle of the {self.size(title)} note"
        self.step(scenario, "Right", lambda: self.key("Right"), pause=0.3)
        saved = self.type_burst(scenario, title, words)
        self.finish(scenario, self.saved_note(saved), limit=limit)

    def leave_and_reopen(self, title, limit=300.0):
        size = self.size(title)
        self.step(f"leave the {size} note", "click another row", lambda: self.click(self.places[PASTE_NOTE]))
        self.finish(f"leave the {size} note", limit=limit)
        self.open_note(title, f"reopen the {size} note", limit=limit)

    # ---- The scenarios, each group in a fresh app on the pristine store ----

    def large_note(self):
        self.start("large_note")
        self.open_note(LARGE_NOTE, "open the large note")
        self.step("go to its end", "click in the body", lambda: self.click(self.places["body_corner"]), pause=0.3)
        self.step("go to its end", "ctrl+End", lambda: self.key("ctrl+End"))
        self.finish("go to its end")
        saved = 0
        for burst in self.config["bursts"]:
            saved += self.type_burst("type through three autosaves", LARGE_NOTE, burst, wait=15)
        self.finish("type through three autosaves", f"{saved} autosaves seen")
        self.step("leave the large note", "click another row", lambda: self.click(self.places[PASTE_NOTE]))
        self.finish("leave the large note")
        self.open_note(LARGE_NOTE, f"reopen the {self.size(LARGE_NOTE)} note")
        self.type_at_top(LARGE_NOTE, "Opening words ")
        self.type_in_middle(LARGE_NOTE, " middle words")
        self.quit(self.app)

    def server_log(self):
        self.start("server_log")
        size = self.size(SERVER_LOG)
        self.open_note(SERVER_LOG, f"open the {size} note", limit=600)
        self.type_at_top(SERVER_LOG, "Opening words ", limit=600)
        self.type_in_middle(SERVER_LOG, " middle words", limit=600)
        scenario = f"type at the end of the {size} note"
        self.step(scenario, "ctrl+End", lambda: self.key("ctrl+End"), pause=0.3)
        saved = self.type_burst(scenario, SERVER_LOG, " closing words")
        self.finish(scenario, self.saved_note(saved), limit=600)
        self.leave_and_reopen(SERVER_LOG, limit=600)
        self.quit(self.app)

    def other_bodies(self):
        self.start("other_bodies")
        for title in (RUNS_NOTE, BUILD_LOG):
            self.open_note(title, f"open the {self.size(title)} note", limit=600)
            self.type_at_top(title, "Opening words ", limit=600)
            self.leave_and_reopen(title, limit=600)
        self.quit(self.app)

    def list_and_search(self):
        self.start("list")
        for label in ("Starred", "Pinned", "tag", "All Notes", "Starred", "All Notes"):
            self.step("sidebar switch", label, lambda: self.click(self.places[label]), pause=0.3)
        self.finish("sidebar switch")
        self.step("search", "click the field", lambda: self.click(self.places["search"]), pause=0.3)
        for character in "meeting":
            self.step("search", character, lambda: self.key(character), pause=0.15)
        for _ in range(4):
            self.step("search", "BackSpace", lambda: self.key("BackSpace"), pause=0.15)
        self.finish("search")
        self.quit(self.app)

    def pastes(self):
        self.start("paste")
        for scenario, html in (("paste nested lists", "nested.html"), ("paste many images", "images.html")):
            owner = subprocess.Popen([self.tool, "clipboard", str(self.work / html)], env=self.e2e.x_env,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            try:
                expect(owner.stdout.readline().strip() == "owned", "the clipboard's owner did not start")
                self.step(scenario, "click the note's row", lambda: self.click(self.places[PASTE_NOTE]), pause=0.3)
                self.step(scenario, "click at the body's end", lambda: self.click(self.places["body_end"]), pause=0.3)
                self.step(scenario, "ctrl+End", lambda: self.key("ctrl+End"), pause=0.3)
                self.step(scenario, "ctrl+v", lambda: self.key("ctrl+v"))
                self.finish(scenario, limit=600)
            finally:
                owner.terminate()
                owner.wait(30)
        self.quit(self.app)

    def photos(self):
        self.start("photos")
        self.open_note(PHOTO_NOTE, "open the photo note")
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
        self.flood(bus)
        self.quit(self.app)

    def flood(self, bus):
        """Small SearchNotes calls sent all at once without waiting for their answers, as many
        desktop search clients typing at once would."""
        from gi.repository import Gio, GLib

        count = self.config["flood"]
        scenario = f"{count:,} small SearchNotes calls at once"
        words = ["meeting", "budget", "garden", "travel plan", "kitchen", "invoice", "summer ideas", "design"]
        loop = GLib.MainLoop()
        outcome = {"answered": 0, "refused": {}, "left": count, "last": None}

        def answered(connection, result, _):
            try:
                connection.call_finish(result)
                outcome["answered"] += 1
            except GLib.Error as error:
                name = (Gio.DBusError.get_remote_error(error) or error.message).rsplit(".", 1)[-1]
                outcome["refused"][name] = outcome["refused"].get(name, 0) + 1
            outcome["left"] -= 1
            outcome["last"] = time.monotonic()
            if outcome["left"] == 0:
                loop.quit()

        def send():
            for number in range(count):
                bus.call("org.pellora.PelloraAI", "/org/pellora/PelloraAI", "org.pellora.PelloraAI.Actions",
                         "SearchNotes", GLib.Variant("(s)", (f"{words[number % len(words)]} {number % 10}",)), None,
                         Gio.DBusCallFlags.NONE, 600_000, None, answered, None)

        started = time.monotonic()
        self.step(scenario, f"send {count:,} calls", send)
        limit = GLib.timeout_add_seconds(600, loop.quit)
        loop.run()
        if outcome["left"]:
            GLib.source_remove(limit)
        refused = ", ".join(f"{n} {name}" for name, n in outcome["refused"].items())
        took = f" in {outcome['last'] - started:.1f} s" if outcome["last"] else ""
        self.finish(scenario, f"{outcome['answered']:,} answered{took}" + (f", refused: {refused}" if refused else "")
                    + (f", {outcome['left']:,} unanswered" if outcome["left"] else ""), limit=300)

    def chat(self, with_model=False):
        group = "chat_model" if with_model else "chat"
        how = "with a tiny model" if with_model else "without a model"
        self.start(group)
        self.step(f"open the chat ({how})", "ctrl+shift+c", lambda: self.key("ctrl+shift+c"))
        self.finish(f"open the chat ({how})", limit=300)
        found = self.xdotool("search", "--sync", "--onlyvisible", "--pid", str(self.app.pid), "--name", f"^{CHAT}$",
                             timeout=60).split()
        expect(found, "the chat window did not show")
        self.xdotool("windowfocus", "--sync", found[0])
        scenario = f"ask the chat ({how})"
        # The question field has the keys when the chat comes up.
        for character in QUESTION:
            self.step(scenario, repr(character), lambda: self.type(character), pause=0.08)
        self.step(scenario, "Return", lambda: self.key("Return"))
        self.finish(scenario, limit=600)
        self.quit(self.app)

    def chat_with_a_model(self):
        """The chat with a random-weight model where the app looks for its model (the end-to-end
        scenarios' tiny model), so the question's answer is generated."""
        if not Path(self.model_tool).exists():
            print(f"the chat with a model is left out: no {self.model_tool}", flush=True)
            return
        model = self.e2e.home / "Documents" / CHAT_MODEL_FILE
        model.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run([self.model_tool, str(model)], check=True, timeout=300)
        try:
            self.chat(with_model=True)
        finally:
            self.end_apps()
            model.unlink(missing_ok=True)

    # ---- Reading the store and the probe's file ----

    def stored_body_has(self, title, text):
        """Whether the store file's plain text of the note titled `title` holds `text` (read on a
        connection of its own, as the file stands; a read that fails is kept in store_error)."""
        connection = sqlite3.connect(self.e2e.store_file, timeout=5)
        try:
            row = connection.execute('SELECT instr("bodyText", ?) FROM "Note" WHERE title = ?', (text, title)).fetchone()
        except sqlite3.Error as error:
            self.store_error = str(error)
            return False
        finally:
            connection.close()
        self.store_error = None
        return bool(row and row[0])

    def report(self):
        print(render(self.results))
        self.write_report()

    def write_report(self):
        text = render(self.results) + "\n\nPer step:\n\n" + render_steps(self.results)
        (self.e2e.artifacts_dir / f"real_app_stalls.{self.name}.md").write_text(text + "\n")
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


def summarise(gaps, marks, until=None, idle_ms=0.0):
    """Figures of one scenario from its marks: (what, when[, GUI thread seconds]) per step, then
    (None, when[, seconds]) where it settled. A gap belongs to the step during which it began, even
    when it ended after the scenario settled (the file is read once the app has quit); one that
    began after the settling and before `until` (the next step of any scenario, or the quit) is the
    last step's follow-up and counts for it too. A step without a gap on file had none over the
    probe's threshold (0 here). The GUI thread's time of a step is also given less what its idle
    ticking takes (`idle_ms` a second): the work the step made."""
    per_step, longest = [], (0.0, 0.0)
    over_50 = open_at_settle = after_settling = 0
    steps = list(zip(marks, marks[1:]))
    for index, (mark, following) in enumerate(steps):
        start, stop = mark[1], following[1]
        last = index == len(steps) - 1
        tail_end = until if last and until is not None else stop
        inside = [gap for gap in gaps if start <= gap[0] < tail_end]
        if last:
            open_at_settle = sum(1 for gap in gaps if marks[0][1] <= gap[0] < stop < gap[1])
            after_settling = sum(1 for gap in inside if gap[0] >= stop)
        worst = max(inside, key=lambda gap: (gap[2], gap[3]), default=None)
        gui_ms = (following[2] - mark[2]) * 1000 if len(mark) > 2 and len(following) > 2 else None
        work_ms = None if gui_ms is None else max(0.0, gui_ms - idle_ms * (stop - start))
        per_step.append({"what": mark[0], "longest_ms": worst[2] if worst else 0.0,
                         "busy_ms": worst[3] if worst else 0.0, "gui_ms": gui_ms, "work_ms": work_ms,
                         "seconds": stop - start})
        over_50 += sum(1 for gap in inside if gap[2] > 50)
        if worst:
            longest = max(longest, (worst[2], worst[3]))
    gui = [step["gui_ms"] for step in per_step if step["gui_ms"] is not None]
    work = [step["work_ms"] for step in per_step if step["work_ms"] is not None]
    return {"steps": len(per_step), "longest_ms": longest[0], "longest_busy_ms": longest[1],
            "p90_ms": percentile([step["longest_ms"] for step in per_step], 90), "gaps_over_50": over_50,
            "seconds": marks[-1][1] - marks[0][1] if marks else 0.0,
            "gui_ms": sum(gui) if gui else None, "most_gui_ms": max(gui) if gui else None,
            "work_ms": sum(work) if work else None, "most_work_ms": max(work) if work else None,
            "open_at_settle": open_at_settle, "after_settling": after_settling, "per_step": per_step}


def percentile(values, rank):
    """The nearest-rank percentile; 0 of none."""
    if not values:
        return 0.0
    ordered = sorted(values)
    return ordered[max(0, math.ceil(rank / 100 * len(ordered)) - 1)]


def render(results):
    lines = ["| scenario | steps | longest stall | of it the GUI thread's work | p90 of the steps | gaps over 50 ms "
             "| GUI thread's time, all steps / most in one | of it beyond idle ticking | notes |",
             "|---|---|---|---|---|---|---|---|---|"]
    for result in results:
        lines.append(f"| {result['scenario']} | {result['steps']} | {_ms(result['longest_ms'])} | "
                     f"{_ms(result['longest_busy_ms'])} | {_ms(result['p90_ms'])} | {result['gaps_over_50']} | "
                     f"{_cpu(result.get('gui_ms'))} / {_cpu(result.get('most_gui_ms'))} | "
                     f"{_cpu(result.get('work_ms'))} / {_cpu(result.get('most_work_ms'))} | {result['note']} |")
    return "\n".join(lines)


def render_steps(results):
    """Every step: its longest gap, the GUI thread's work in that gap, and the GUI thread's own
    processor time over the whole step (from /proc, until the next step or the settling), all of it
    and less what its idle ticking takes."""
    lines = ["| scenario | step | longest gap | of it the GUI thread's work | GUI thread's time in the step "
             "| of it beyond idle ticking | seconds |",
             "|---|---|---|---|---|---|---|"]
    for result in results:
        for step in result.get("per_step", []):
            what = str(step["what"]).replace("|", "\\|")
            lines.append(f"| {result['scenario']} | {what} | {_ms(step['longest_ms'])} | {_ms(step['busy_ms'])} | "
                         f"{_cpu(step['gui_ms'])} | {_cpu(step.get('work_ms'))} | {step.get('seconds', 0):.1f} |")
    return "\n".join(lines)


def _ms(value):
    return "under 5 ms" if value == 0 else f"{value:,.0f} ms"


def _cpu(value):
    return "–" if value is None else f"{value:,.0f} ms"


def _centre(extents):
    x, y, width, height = extents
    return (x + width // 2, y + height // 2)


def _thread_cpu_seconds(pid, tid=None):
    """One thread's processor time (the GUI thread's: its id is the process's): the scheduler's
    exact figure (schedstat) where the kernel keeps it, else user and system time from its stat."""
    task = Path(f"/proc/{pid}/task/{tid or pid}")
    try:
        return int((task / "schedstat").read_text().split()[0]) / 1e9
    except (OSError, ValueError, IndexError):
        pass
    try:
        stat = (task / "stat").read_text()
    except OSError:
        return 0.0
    fields = stat[stat.rfind(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def _process_cpu_seconds(pid):
    """The whole process's processor time, threads that ended included (user and system time from
    its stat, in clock ticks)."""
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


def main():
    """Started by hand: starts the scenario runner (a private display and session bus) on this file."""
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("form", choices=("measure", "smoke"), help="the full store, or a small one to check the driver")
    parser.add_argument("--app", required=True, help="the pellora binary (build/src/pellora)")
    parser.add_argument("--artifacts", default="/tmp/stalls", help="where the report, logs and screenshots go")
    parser.add_argument("--timeout", type=float, default=7200.0, help="seconds before the run is stopped")
    parser.add_argument("--groups", default="", help="only these groups, comma separated: large_note, server_log, "
                        "other_bodies, list_and_search, pastes, photos, bus_calls, chat, chat_with_a_model")
    args = parser.parse_args()
    runner = Path(__file__).resolve().parents[2] / "tests" / "e2e" / "run_scenario.py"
    env = dict(os.environ)
    if args.groups:
        env["PELLORA_STALL_GROUPS"] = args.groups
    return subprocess.run(["/usr/bin/python3", str(runner), str(Path(__file__).resolve()), args.form, "--app", args.app,
                           "--artifacts", args.artifacts, "--timeout", str(args.timeout)], env=env).returncode


if __name__ == "__main__":
    sys.exit(main())
