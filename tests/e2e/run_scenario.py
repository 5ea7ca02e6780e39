#!/usr/bin/python3
"""Runs one end-to-end scenario against the built app.

    /usr/bin/python3 tests/e2e/run_scenario.py <journey file> <test function> --app build/src/pellora

Started plainly, it starts itself again under xvfb-run (a private X display) and
dbus-run-session (a private session bus); inside those it starts the accessibility bus, runs the
scenario, saves a screenshot when it fails and ends every process the scenario started.
"""

import argparse
import importlib.util
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback
from pathlib import Path

HERE = Path(__file__).resolve().parent
# -noreset: the X server would otherwise reset whenever its last client leaves (the display probe,
# xdotool), refusing connections for a moment.
SCREEN = "-screen 0 1600x1000x24 -noreset"
INNER_MARKER = "PELLORA_E2E_INNER"
# The inner run's status when the display it was given does not answer.
DISPLAY_UNUSABLE = 125


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("journey", help="a file of tests/e2e/journeys (path or bare name)")
    parser.add_argument("test", help="the test_ function in it")
    parser.add_argument("--app", required=True, help="the pellora binary")
    parser.add_argument("--artifacts", default=None, help="where logs and failure screenshots go")
    parser.add_argument("--timeout", type=float, default=150.0, help="seconds before the scenario is stopped")
    return parser.parse_args()


def journey_path(name):
    path = Path(name)
    if not path.exists():
        path = HERE / "journeys" / (name if name.endswith(".py") else name + ".py")
    return path.resolve()


def run_outside(args):
    """Starts this script again inside a private display and session bus. The display number is
    drawn at random from a range that `xvfb-run -a` (which counts up from 99) rarely reaches; if
    another X server still takes it first, the scenario never began and is tried again."""
    artifacts = Path(args.artifacts or (Path.cwd() / "e2e-artifacts")).resolve()
    artifacts.mkdir(parents=True, exist_ok=True)
    started = artifacts / f"{Path(args.journey).stem}.{args.test}.started"
    command = ["dbus-run-session", "--", "/usr/bin/python3", str(Path(__file__).resolve()),
               str(journey_path(args.journey)), args.test, "--app", str(Path(args.app).resolve()),
               "--artifacts", str(artifacts), "--timeout", str(args.timeout)]
    env = dict(os.environ, **{INNER_MARKER: str(started)})
    # A folder of the session bus's own for activation files: a scenario may install the app's
    # there, so that a call to the app's name starts it as the installed app's would.
    bus_data = Path(tempfile.mkdtemp(prefix="pellora-e2e-bus-"))
    env["XDG_DATA_DIRS"] = f"{bus_data}:{os.environ.get('XDG_DATA_DIRS') or '/usr/local/share:/usr/share'}"
    env["PELLORA_E2E_BUS_SERVICES"] = str(bus_data / "dbus-1" / "services")
    sys.path.insert(0, str(HERE))
    import pellora_e2e

    # The X server and the session bus outlive the wrappers that started them by a moment; as
    # their sub-reaper we end and collect them, so a scenario leaves nothing behind.
    pellora_e2e.become_subreaper()
    try:
        return run_attempts(command, env, started)
    finally:
        pellora_e2e.end_descendants()
        shutil.rmtree(bus_data, ignore_errors=True)


def free_display_number():
    while True:
        number = random.randint(300, 30000)
        if not Path(f"/tmp/.X{number}-lock").exists() and not Path(f"/tmp/.X11-unix/X{number}").exists():
            return number


def run_attempts(command, env, started):
    for attempt in range(4):
        started.unlink(missing_ok=True)
        wrapped = ["xvfb-run", "-n", str(free_display_number()), "-s", SCREEN] + command
        status = subprocess.run(wrapped, env=env).returncode
        if status == DISPLAY_UNUSABLE:
            started.unlink(missing_ok=True)
        elif started.exists():
            started.unlink(missing_ok=True)
            return status
        print(f"the virtual display did not start (attempt {attempt + 1}); trying again", file=sys.stderr)
        time.sleep(1 + attempt)
    return 1


class Timeout(Exception):
    pass


def display_answers():
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        if subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True).returncode == 0:
            return True
        time.sleep(0.1)
    return False


def run_inside(args):
    if not display_answers():
        print(f"the display {os.environ.get('DISPLAY')} does not answer", file=sys.stderr)
        return DISPLAY_UNUSABLE
    Path(os.environ[INNER_MARKER]).touch()
    sys.path.insert(0, str(HERE))
    import pellora_e2e

    pellora_e2e.become_subreaper()
    path = journey_path(args.journey)
    spec = importlib.util.spec_from_file_location(path.stem, path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    scenario = getattr(module, args.test)

    name = f"{path.stem}.{args.test}"
    session = pellora_e2e.Session(args.app, args.artifacts, name)

    def on_alarm(signum, frame):
        raise Timeout(f"the scenario took longer than {args.timeout:.0f} s")

    def on_term(signum, frame):
        raise Timeout("the scenario was stopped from outside")

    signal.signal(signal.SIGALRM, on_alarm)
    signal.signal(signal.SIGTERM, on_term)
    signal.alarm(int(args.timeout))
    status = 1
    try:
        session.start_accessibility_bus()
        scenario(session)
        status = 0
        print(f"PASS {name}")
    except BaseException as error:  # a failure, a timeout or an interrupt: report and clean up
        traceback.print_exc()
        print(f"FAIL {name}: {error}", file=sys.stderr)
        signal.alarm(60)  # a frozen app must not hold the report up for ever
        try:
            shot = session.screenshot()
            print(f"screenshot: {shot}", file=sys.stderr)
            for app in session.apps:
                if app.is_running():
                    print("accessibility tree at the failure:\n" + app.dump(), file=sys.stderr)
        except BaseException as secondary:
            print(f"(no screenshot or tree: {secondary})", file=sys.stderr)
    finally:
        signal.alarm(0)
        session.close()
    return status


def main():
    args = parse_arguments()
    if os.environ.get(INNER_MARKER):
        return run_inside(args)
    return run_outside(args)


if __name__ == "__main__":
    sys.exit(main())
