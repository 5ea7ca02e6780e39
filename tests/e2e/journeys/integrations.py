"""Desktop integrations: the quick-note panel on the global hot key, the actions over D-Bus."""

import subprocess

from pellora_e2e import expect

MAIN = "Pellora AI"
PANEL = "Quick Note"
HOT_KEY = "ctrl+alt+super+n"


def press_hot_key(app):
    # A global key: pressed with no window of ours in front.
    subprocess.run(["xdotool", "key", "--clearmodifiers", HOT_KEY], check=True, env=app.session.x_env)


def test_hot_key_shows_hides_and_shows_the_quick_note_with_its_draft(e2e):
    app = e2e.launch()
    app.wait_for_window(MAIN)
    app.settle(1.0)  # the key is grabbed by the launch work, once the event loop runs
    press_hot_key(app)
    # The floating panel is a tool window: found by its editor rather than among the frames.
    editor = app.wait_for(role="text", name="Quick note text")
    app.focus(PANEL)
    app.type_text("Draft idea")
    app.wait_until(lambda: "Draft idea" in editor.text(), "the typed draft")

    press_hot_key(app)
    app.wait_until(lambda: app.root().find(role="text", name="Quick note text") is None, "the panel to hide")

    press_hot_key(app)
    editor = app.wait_for(role="text", name="Quick note text")
    expect("Draft idea" in editor.text(), f"the draft was not kept: {editor.text()!r}")


def test_actions_answer_over_the_session_bus(e2e):
    app = e2e.launch()
    app.wait_for_window(MAIN)

    def call(method, *args):
        return subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.pellora.PelloraAI", "/org/pellora/PelloraAI",
             f"org.pellora.PelloraAI.Actions.{method}", *args],
            env=e2e.env, capture_output=True, text=True, timeout=30)

    created = call("CreateNote", "string:Call the plumber about the boiler", "string:")
    expect(created.returncode == 0 and "Saved" in created.stdout, f"CreateNote: {created.stdout}{created.stderr}")
    refused = call("CreateNote", "string:   ", "string:")
    expect(refused.returncode != 0 and "There's no text to save." in refused.stderr, f"blank note: {refused.stderr}")
    found = call("SearchNotes", "string:plumber")
    expect("Found 1 note." in found.stdout, f"SearchNotes: {found.stdout}")
