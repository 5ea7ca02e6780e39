"""Drives the built pellora binary as a user would, through its accessibility tree.

A scenario is a function `test_<what>(e2e)` in a file of tests/e2e/journeys/. It receives a
Session: a private HOME (settings, store and history live there), a private X display and
session bus with the accessibility bus, and `launch()` to start the app in them. Everything the
session started is ended when the scenario returns or fails; on failure a screenshot of the
display is saved beside the test's output.

Runs with Debian's own /usr/bin/python3: pyatspi is a system package.
"""

import ctypes
import os
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

import pyatspi
from gi.repository import GLib

# How long a wait for something on screen lasts before the scenario fails.
DEFAULT_TIMEOUT = 15.0
# How long a start of the app may take to reach the accessibility bus: it reads the app's binary
# (over 150 MB) and its libraries, which a busy disk can slow far beyond an ordinary wait. The
# scenario's own limit still ends a start that never comes.
START_TIMEOUT = 120.0

# Roles that are containers or decoration rather than something a user acts on or reads.
UNNAMED_ROLES_ALLOWED = {
    "application", "frame", "window", "dialog", "filler", "panel", "scroll pane", "viewport",
    "split pane", "layered pane", "root pane", "separator", "menu bar", "tool bar", "status bar",
    "scroll bar", "unknown", "redundant object", "section", "grouping", "form", "table cell",
    "tree item", "list item", "label", "static", "text", "image", "icon", "page tab list",
}


class ScenarioFailure(AssertionError):
    pass


def expect(condition, message):
    if not condition:
        raise ScenarioFailure(message)


class Node:
    """One accessible object, read fresh from the app on every call (nothing is cached)."""

    def __init__(self, accessible):
        self.acc = accessible

    @property
    def name(self):
        return self.acc.name or ""

    @property
    def role(self):
        return self.acc.getRoleName()

    @property
    def description(self):
        return self.acc.description or ""

    def children(self):
        result = []
        for index in range(self.acc.childCount):
            child = self.acc.getChildAtIndex(index)
            if child is not None:
                result.append(Node(child))
        return result

    def walk(self):
        """This node and every node below it, depth first."""
        stack = [self]
        while stack:
            node = stack.pop()
            yield node
            try:
                stack.extend(reversed(node.children()))
            except Exception:  # an object that went away while we walked
                continue

    def states(self):
        return self.acc.getState()

    def is_showing(self):
        return self.states().contains(pyatspi.STATE_SHOWING)

    def is_active(self):
        return self.states().contains(pyatspi.STATE_ACTIVE)

    def is_enabled(self):
        return self.states().contains(pyatspi.STATE_ENABLED)

    def extents(self):
        """(x, y, width, height) on the screen."""
        box = self.acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return (box.x, box.y, box.width, box.height)

    def size(self):
        _, _, width, height = self.extents()
        return (width, height)

    def text(self):
        """What the user reads: the text content when there is one, else the name."""
        try:
            text = self.acc.queryText()
            return text.getText(0, -1)
        except NotImplementedError:
            return self.name

    def selected_text(self):
        """The first selected stretch of a text control, as (start, end, text); None when nothing is selected."""
        text = self.acc.queryText()
        if text.getNSelections() == 0:
            return None
        start, end = text.getSelection(0)
        return None if start == end else (start, end, text.getText(start, end))

    def set_text(self, text):
        """Replaces the text of an editable control, as the accessibility layer lets a user."""
        self.acc.queryEditableText().setTextContents(text)

    def value(self):
        """The current value of a progress bar, slider or spin box."""
        return self.acc.queryValue().currentValue

    def actions(self):
        try:
            action = self.acc.queryAction()
        except NotImplementedError:
            return []
        return [action.getName(i) for i in range(action.nActions)]

    def do(self, action_name=None):
        """Runs an accessibility action: the named one, else the first (press, click, toggle)."""
        action = self.acc.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        expect(names, f"{self} offers no action")
        index = names.index(action_name) if action_name else 0
        action.doAction(index)

    def find(self, role=None, name=None, showing=True):
        for node in self.find_all(role=role, name=name, showing=showing):
            return node
        return None

    def find_all(self, role=None, name=None, showing=True):
        result = []
        for node in self.walk():
            try:
                if role is not None and node.role != role:
                    continue
                if name is not None and not _name_matches(node.name, name):
                    continue
                if showing and not node.is_showing():
                    continue
            except Exception:
                continue
            result.append(node)
        return result

    def __repr__(self):
        try:
            return f"<{self.role} {self.name!r}>"
        except Exception:
            return "<gone>"


def _still_unnamed(node):
    try:
        return node.is_showing() and not node.name.strip()
    except Exception:
        return False


def _name_matches(actual, wanted):
    if callable(wanted):
        return wanted(actual)
    return actual == wanted


class App:
    """The running app: its process and the root of its accessibility tree."""

    def __init__(self, session, process):
        self.session = session
        self.process = process
        self._root = None

    @property
    def pid(self):
        return self.process.pid

    def is_running(self):
        return self.process.poll() is None

    def root(self, timeout=START_TIMEOUT):
        """The app's accessible application object, once it has registered."""
        if self._root is not None:
            return self._root
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            expect(self.is_running(), f"pellora ended early with status {self.process.returncode}")
            desktop = pyatspi.Registry.getDesktop(0)
            for index in range(desktop.childCount):
                candidate = desktop.getChildAtIndex(index)
                try:
                    if candidate is not None and candidate.get_process_id() == self.pid:
                        self._root = Node(candidate)
                        return self._root
                except Exception:
                    continue
            time.sleep(0.1)
        raise ScenarioFailure("pellora never appeared on the accessibility bus")

    def windows(self):
        """The app's top-level windows that are on screen, in the app's order."""
        result = []
        for node in self.root().children():
            try:
                if node.role in ("frame", "window", "dialog", "alert") and node.is_showing():
                    result.append(node)
            except Exception:
                continue
        return result

    def windows_named(self, name):
        """The showing windows titled `name`. A main window's title names its section or note; it
        carries the app's name, "Pellora AI", as its description, so that name finds it too."""
        return [window for window in self.windows()
                if _name_matches(window.name, name) or (isinstance(name, str) and window.description == name)]

    def wait_until(self, condition, what, timeout=DEFAULT_TIMEOUT):
        """Polls `condition` until it gives something true, and returns that."""
        deadline = time.monotonic() + timeout
        last_error = None
        while time.monotonic() < deadline:
            expect(self.is_running(), f"pellora ended with status {self.process.returncode} while waiting for {what}")
            try:
                value = condition()
                if value:
                    return value
            except ScenarioFailure:
                raise
            except Exception as error:  # the tree changed under us; look again
                last_error = error
            time.sleep(0.1)
        detail = f" (last error: {last_error})" if last_error else ""
        raise ScenarioFailure(f"timed out waiting for {what}{detail}")

    def wait_for_exit(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the app to end and returns its exit status."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise ScenarioFailure(f"the app did not end within {timeout:.0f} s") from None

    def wait_for_window(self, name, timeout=DEFAULT_TIMEOUT):
        return self.wait_until(lambda: (self.windows_named(name) or [None])[0], f"a window named {name!r}", timeout)

    def wait_for(self, role=None, name=None, within=None, showing=True, timeout=DEFAULT_TIMEOUT):
        """The first control with that role and name, waiting for it to appear. Items of closed
        menus are not showing: look for them with showing=False."""
        def look():
            scope = within if within is not None else self.root()
            return scope.find(role=role, name=name, showing=showing)
        return self.wait_until(look, f"a {role or 'control'} named {name!r}", timeout)

    def settle(self, seconds=0.5):
        """Gives the app time to handle what was sent; for checking that something did NOT happen."""
        time.sleep(seconds)

    # ---- Keyboard, through the X server as a user's keys arrive ----

    def x_window_of(self, window_title):
        ids = self._x_windows_titled(window_title)
        if not ids:
            # A main window asked for by the app's name: its title is the section or note it shows.
            for window in self.windows_named(window_title):
                ids = self._x_windows_titled(window.name)
                if ids:
                    break
        expect(ids, f"no X window titled {window_title!r}")
        return ids[0]

    def _x_windows_titled(self, title):
        out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(self.pid),
                              "--name", "^" + _xdotool_pattern(title) + "$"],
                             capture_output=True, text=True, env=self.session.x_env)
        return [line for line in out.stdout.split() if line.strip()]

    def focus(self, window_title):
        """Gives the keyboard focus to the app's window with that title."""
        window = self.x_window_of(window_title)
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, env=self.session.x_env)
        self.settle(0.2)

    def press(self, *keys, window=None):
        """Presses key combinations in xdotool spelling ("ctrl+shift+c", "Return"), one after the
        other, into the focused window (after focusing `window` when given)."""
        if window is not None:
            self.focus(window)
        for key in keys:
            subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True, env=self.session.x_env)
            time.sleep(0.1)

    def type_text(self, text):
        subprocess.run(["xdotool", "type", "--delay", "20", text], check=True, env=self.session.x_env)

    def announced_focus(self, *keys, window=None, within=3.0, quiet=0.2):
        """Presses the keys and returns the (role, name) of the last control the app announced as
        taking the keyboard focus, once announcements have been quiet for `quiet` seconds (None if
        none came `within` seconds). This is how a screen reader follows a popup menu: Qt keeps
        popups out of the application's tree and tells the bus of each highlighted item."""
        heard = []

        def on_focus(event):
            if event.detail1:
                try:
                    heard.append((event.source.getRoleName(), event.source.name))
                except Exception:
                    pass

        pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
        try:
            self.press(*keys, window=window)
            context = GLib.MainContext.default()
            deadline = time.monotonic() + within
            last_count, last_change = 0, time.monotonic()
            while time.monotonic() < deadline:
                while context.iteration(False):
                    pass
                if len(heard) != last_count:
                    last_count, last_change = len(heard), time.monotonic()
                elif heard and time.monotonic() - last_change >= quiet:
                    break
                time.sleep(0.02)
        finally:
            pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
        return heard[-1] if heard else None

    def open_menu_with(self, action, within=DEFAULT_TIMEOUT):
        """Does `action` (a click on a menu button) and waits until the app tells the bus that a
        popup menu shows: Qt keeps popup menus out of the application's tree."""
        shown = []

        def on_showing(event):
            try:
                if event.detail1 and event.source.getRoleName() in ("menu", "popup menu"):
                    shown.append(event.source.name)
            except Exception:
                pass

        pyatspi.Registry.registerEventListener(on_showing, "object:state-changed:showing")
        try:
            action()
            context = GLib.MainContext.default()
            deadline = time.monotonic() + within
            while not shown and time.monotonic() < deadline:
                while context.iteration(False):
                    pass
                time.sleep(0.02)
        finally:
            pyatspi.Registry.deregisterEventListener(on_showing, "object:state-changed:showing")
        expect(shown, f"no menu showed within {within:.0f} s")

    def walk_open_menu_to(self, item_name, steps=15):
        """Moves down the open popup menu until the item announced as focused is `item_name`."""
        announced = []
        for _ in range(steps):
            focused = self.announced_focus("Down")
            announced.append(focused)
            if focused == ("menu item", item_name):
                return
        raise ScenarioFailure(f"{item_name!r} was never announced in the open menu: {announced}")

    # ---- Checks over the whole tree ----

    def unnamed_controls(self):
        """Controls a user acts on that have no accessible name: each is a fault."""
        result = []
        for window in self.windows():
            for node in window.walk():
                try:
                    if node.role in UNNAMED_ROLES_ALLOWED or not node.is_showing():
                        continue
                    if not node.name.strip():
                        result.append(node)
                except Exception:
                    continue
        if result:
            # A control met halfway through being made or torn down (named a moment after it
            # is made, or gone by now) is not one a user can act on: look at each again.
            time.sleep(0.2)
            result = [node for node in result if _still_unnamed(node)]
        return result

    def dump(self):
        """The showing tree as indented text, for failure messages."""
        lines = []

        def visit(node, depth):
            try:
                if not node.is_showing() and depth > 0:
                    return
                lines.append("  " * depth + repr(node))
                for child in node.children():
                    visit(child, depth + 1)
            except Exception:
                return

        visit(self.root(), 0)
        return "\n".join(lines)


def _xdotool_pattern(title):
    special = "\\.^$|?*+()[]{}"
    return "".join("\\" + c if c in special else c for c in title)


class Session:
    """A private HOME, display and bus for one scenario; launch() starts the app in them."""

    def __init__(self, app_binary, artifacts_dir, name):
        self.app_binary = app_binary
        self.artifacts_dir = Path(artifacts_dir)
        self.name = name
        self.home = Path(tempfile.mkdtemp(prefix="pellora-e2e-"))
        self.apps = []
        self._helpers = []
        self.env = self._private_environment()
        # xdotool and import talk to the display only; they need no private HOME.
        self.x_env = dict(os.environ)

    # Where the app keeps its files inside the private HOME.
    @property
    def config_file(self):
        return self.home / ".config" / "Pellora" / "Pellora AI.conf"

    @property
    def data_dir(self):
        return self.home / ".local" / "share" / "Pellora" / "Pellora AI"

    @property
    def store_file(self):
        return self.data_dir / "default.store"

    def _private_environment(self):
        env = dict(os.environ)
        for key in ("XCTestConfigurationFilePath", "QT_QPA_PLATFORM", "QT_ACCESSIBILITY"):
            env.pop(key, None)
        runtime = self.home / "runtime"
        runtime.mkdir(mode=0o700)
        # Temporary files too, so that those of an app killed on purpose go with the scenario.
        temporary = self.home / "tmp"
        temporary.mkdir(mode=0o700)
        env.update({
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.home / ".config"),
            "XDG_DATA_HOME": str(self.home / ".local" / "share"),
            "XDG_CACHE_HOME": str(self.home / ".cache"),
            "XDG_STATE_HOME": str(self.home / ".local" / "state"),
            "XDG_RUNTIME_DIR": str(runtime),
            "TMPDIR": str(temporary),
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "LANG": "C.UTF-8",
            "LC_ALL": "C.UTF-8",
            "TZ": "UTC",
        })
        return env

    def write_settings(self, settings):
        """Writes the app's settings file before launch (values: bool, int, float or str)."""
        self.config_file.parent.mkdir(parents=True, exist_ok=True)
        lines = ["[General]"]
        for key, value in settings.items():
            if isinstance(value, bool):
                value = "true" if value else "false"
            lines.append(f"{key}={value}")
        self.config_file.write_text("\n".join(lines) + "\n")

    def _prepare_settings(self, settings, onboarded, keep_settings):
        if not keep_settings:
            values = {"uiTestingInMemoryStore": True}
            if onboarded:
                values["hasCompletedOnboarding"] = True
            values.update(settings or {})
            self.write_settings(values)

    def launch(self, settings=None, extra_env=None, onboarded=True, keep_settings=False, as_a_user=False):
        """Starts pellora. By default onboarding counts as done and the update checker stays off
        ("uiTestingInMemoryStore"), so a scenario sees the main window and reaches no network.
        With keep_settings the settings file is left as the app wrote it when it last ran.
        With as_a_user the app meets file permissions as an ordinary user does: run as root, it
        starts without any capability (setpriv), so nothing overrides a permission for it."""
        self._prepare_settings(settings, onboarded, keep_settings)
        env = dict(self.env)
        env.update(extra_env or {})
        log = open(self.artifacts_dir / f"{self.name}.app.log", "ab")
        command = [self.app_binary]
        if as_a_user and os.geteuid() == 0:
            command = ["setpriv", "--inh-caps=-all", "--bounding-set=-all", "--", *command]
        process = subprocess.Popen(command, env=env, cwd=self.home, stdout=log, stderr=subprocess.STDOUT)
        log.close()
        app = App(self, process)
        self.apps.append(app)
        app.root()
        return app

    def run_app(self, *arguments, timeout=60):
        """Runs pellora once more with `arguments`, as a second start from the launcher or the
        desktop would, and returns its CompletedProcess once it has ended (it fails the scenario
        when it does not end within `timeout` seconds)."""
        try:
            return subprocess.run([self.app_binary, *arguments], env=self.env, cwd=self.home, capture_output=True,
                                  text=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            raise ScenarioFailure(f"pellora {' '.join(arguments)} did not end within {timeout} s") from None

    # ---- Started by the session bus ----

    @property
    def bus_services_dir(self):
        """Where this scenario's session bus looks for activation files (set up by run_scenario)."""
        return Path(os.environ["PELLORA_E2E_BUS_SERVICES"])

    def install_activation(self, settings=None, onboarded=True):
        """Installs the app's D-Bus activation file (data/integrations) for this session bus, so
        that a call to the app's name starts it. Its Exec runs a script that gives the app this
        scenario's environment (the bus starts it with the bus's own) and its output to the log."""
        self._prepare_settings(settings, onboarded, False)
        script = self.home / "pellora-by-the-bus"
        log = self.artifacts_dir / f"{self.name}.app.log"
        exports = "".join(f"export {name}={shlex.quote(value)}\n" for name, value in self.env.items()
                          if name.replace("_", "").isalnum())
        script.write_text(f"#!/bin/sh\n{exports}cd {shlex.quote(str(self.home))}\n"
                          f"exec {shlex.quote(self.app_binary)} \"$@\" >>{shlex.quote(str(log))} 2>&1\n")
        script.chmod(0o700)
        template = Path(__file__).resolve().parents[2] / "data" / "integrations" / "org.pellora.PelloraAI.service.in"
        self.bus_services_dir.mkdir(parents=True, exist_ok=True)
        (self.bus_services_dir / "org.pellora.PelloraAI.service").write_text(
            template.read_text().replace("@PELLORA_INSTALLED_BINARY@", str(script)))

    def bus_started_app(self):
        """The app the session bus started for a call to its name, as an App."""
        reply = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                "/org/freedesktop/DBus", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                                "string:org.pellora.PelloraAI"], env=self.env, capture_output=True, text=True,
                               timeout=30)
        expect(reply.returncode == 0, f"nobody owns the app's name on the bus: {reply.stderr}")
        app = App(self, _AdoptedProcess(int(reply.stdout.split()[-1])))
        self.apps.append(app)
        return app

    # ---- The accessibility bus ----

    def start_accessibility_bus(self):
        launcher = _find_libexec("at-spi-bus-launcher")
        process = subprocess.Popen([launcher, "--launch-immediately"], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self._helpers.append(process)
        # The launcher answers on the session bus once the accessibility bus is up.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            # Asked without activating it, so the bus never starts a second launcher of its own.
            probe = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                    "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
                                    "string:org.a11y.Bus"], capture_output=True, text=True)
            if probe.returncode == 0 and "boolean true" in probe.stdout:
                return
            time.sleep(0.1)
        raise ScenarioFailure("the accessibility bus did not start")

    # ---- Sound ----

    def start_sound_server(self):
        """A private PulseAudio server whose default output is a null sink, as scripts/test starts
        one for the unit tests, and whose default input is a microphone that hears the sink "room"
        (a monitor never stands in for a microphone). Play into the default sink for the other
        people on a call, into "room" for the user. The app and the scenario's players reach it
        through PULSE_SERVER in `env`; call it before launch()."""
        runtime = Path(self.env["XDG_RUNTIME_DIR"])
        process = subprocess.Popen(["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit", "-n",
                                    "--use-pid-file=no", "--load=module-native-protocol-unix",
                                    "--load=module-null-sink sink_name=nullsink",
                                    "--load=module-null-sink sink_name=room",
                                    "--load=module-remap-source master=room.monitor source_name=microphone"],
                                   env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._helpers.append(process)
        self.env["PULSE_SERVER"] = f"unix:{runtime / 'pulse' / 'native'}"
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if subprocess.run(["pactl", "info"], env=self.env, capture_output=True).returncode == 0:
                for setting in (["set-default-sink", "nullsink"], ["set-default-source", "microphone"]):
                    subprocess.run(["pactl", *setting], env=self.env, check=True, capture_output=True)
                return
            time.sleep(0.1)
        raise ScenarioFailure("the PulseAudio server did not start")

    # ---- Clean-up ----

    def screenshot(self, suffix="failure"):
        target = self.artifacts_dir / f"{self.name}.{suffix}.png"
        subprocess.run(["/usr/bin/import", "-window", "root", str(target)], env=self.x_env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=20)
        return target

    def close(self):
        for app in self.apps:
            _end(app.process)
        for helper in self._helpers:
            _end(helper)
        # Whatever those started (the accessibility registry, the bus daemon) was handed to us
        # when its parent ended: we are the sub-reaper of this session.
        end_descendants()
        shutil.rmtree(self.home, ignore_errors=True)


class _AdoptedProcess:
    """A process this scenario did not start (the session bus started it), with the little of
    subprocess.Popen that App and Session use. Its exit status belongs to its parent."""

    def __init__(self, pid):
        self.pid = pid
        self.returncode = None

    def poll(self):
        try:
            state = Path(f"/proc/{self.pid}/stat").read_text()
            running = state[state.rfind(")") + 2] != "Z"
        except OSError:
            running = False
        if not running and self.returncode is None:
            self.returncode = -1
        return None if running else self.returncode

    def wait(self, timeout=None):
        deadline = None if timeout is None else time.monotonic() + timeout
        while self.poll() is None:
            if deadline is not None and time.monotonic() > deadline:
                raise subprocess.TimeoutExpired(str(self.pid), timeout)
            time.sleep(0.05)
        return self.returncode

    def send_signal(self, sig):
        try:
            os.kill(self.pid, sig)
        except ProcessLookupError:
            pass

    def kill(self):
        self.send_signal(signal.SIGKILL)


def _find_libexec(name):
    for folder in ("/usr/libexec", "/usr/lib/at-spi2-core", "/usr/lib/x86_64-linux-gnu/at-spi2-core"):
        candidate = Path(folder) / name
        if candidate.exists():
            return str(candidate)
    found = shutil.which(name)
    if found:
        return found
    raise ScenarioFailure(f"{name} is missing (package at-spi2-core)")


def _end(process, grace=5.0):
    if process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(grace)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def become_subreaper():
    """Orphans of our children (daemons that double-fork) become ours, so they can be ended."""
    PR_SET_CHILD_SUBREAPER = 36
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)


def _children_of(pid):
    result = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        # The command name is in parentheses and may hold spaces; the parent follows the state.
        fields = stat[stat.rfind(")") + 2:].split()
        if len(fields) > 1 and int(fields[1]) == pid:
            result.append(int(entry))
    return result


def end_descendants():
    me = os.getpid()
    for sig in (signal.SIGTERM, signal.SIGKILL):
        pending = _children_of(me)
        if not pending:
            return
        while pending:
            pid = pending.pop()
            pending.extend(_children_of(pid))
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            try:
                while os.waitpid(-1, os.WNOHANG)[0] > 0:
                    pass
            except ChildProcessError:
                return
            if not _children_of(me):
                return
            time.sleep(0.05)
