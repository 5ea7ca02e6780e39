"""The application shell: start-up, the single windows, the store check and onboarding."""

import hashlib

from pellora_e2e import expect

MAIN = "Pellora AI"


def test_starts_with_one_main_window(e2e):
    app = e2e.launch()
    main = app.wait_for_window(MAIN)
    app.settle()
    expect(len(app.windows()) == 1, f"expected one window, found {app.windows()}")
    expect(main.size() == (1400, 800), f"the main window is {main.size()}, not 1400 x 800")
    for menu in ("File", "Notes", "View", "Window", "Help"):
        app.wait_for(role="menu item", name=menu, within=main)


def test_chat_shortcut_twice_gives_one_chat_window(e2e):
    app = e2e.launch()
    app.wait_for_window(MAIN)
    app.press("ctrl+shift+c", window=MAIN)
    chat = app.wait_for_window("AI Chat")
    expect(chat.size() == (600, 700), f"the chat window is {chat.size()}, not 600 x 700")
    # Again from the main window: the chat window comes to the front, no second one opens.
    app.press("ctrl+shift+c", window=MAIN)
    app.settle(1.0)
    expect(len(app.windows_named("AI Chat")) == 1, f"windows now: {app.windows()}")
    expect(len(app.windows()) == 2, f"windows now: {app.windows()}")


def test_recorder_shortcut_opens_one_recorder(e2e):
    app = e2e.launch()
    app.wait_for_window(MAIN)
    app.press("ctrl+alt+r", window=MAIN)
    recorder = app.wait_for_window("Meeting Recorder")
    expect(recorder.size() == (680, 640), f"the recorder window is {recorder.size()}, not 680 x 640")
    app.press("ctrl+alt+r", window="Meeting Recorder")
    app.press("ctrl+alt+r", window=MAIN)
    app.settle(1.0)
    expect(len(app.windows_named("Meeting Recorder")) == 1, f"windows now: {app.windows()}")


def test_store_that_cannot_open_is_reported_everywhere_and_left_alone(e2e):
    e2e.data_dir.mkdir(parents=True)
    # Not a database: the first bytes of a text file, then noise.
    original = b"These are not notes.\n" + bytes(range(256)) * 64
    e2e.store_file.write_bytes(original)
    before = hashlib.sha256(original).hexdigest()

    app = e2e.launch()
    main = app.wait_for_window(MAIN)
    app.wait_for(role="label", name="Couldn't Open Your Notes", within=main)
    app.press("ctrl+shift+c", window=MAIN)
    chat = app.wait_for_window("AI Chat")
    app.wait_for(role="label", name="Couldn't Open Your Notes", within=chat)
    app.press("ctrl+alt+r", window=MAIN)
    recorder = app.wait_for_window("Meeting Recorder")
    app.wait_for(role="label", name="Couldn't Open Your Notes", within=recorder)
    app.press("ctrl+comma", window=MAIN)
    settings = app.wait_for_window("Settings")
    app.wait_for(role="label", name="Couldn't Open Your Notes", within=settings)

    app.press("ctrl+q", window=MAIN)
    app.wait_for_exit()
    after = hashlib.sha256(e2e.store_file.read_bytes()).hexdigest()
    expect(after == before, "the store file was changed")


def test_first_run_shows_onboarding_until_it_is_finished(e2e):
    app = e2e.launch(onboarded=False)
    main = app.wait_for_window(MAIN)
    app.wait_for(role="label", name="Welcome to Pellora AI", within=main)
    # The chat does not depend on onboarding.
    app.press("ctrl+shift+c", window=MAIN)
    app.wait_for_window("AI Chat")
    app.wait_for(role="push button", name="Skip for Now", within=main).do()
    app.wait_until(lambda: main.find(role="label", name="Welcome to Pellora AI") is None,
                   "onboarding to give way to the notes")
    expect("hasCompletedOnboarding=true" in e2e.config_file.read_text(), "finishing onboarding was not stored")

    # The next start, with the settings as the app left them, goes straight to the notes.
    app.press("ctrl+q", window=MAIN)
    app.wait_for_exit()
    app = e2e.launch(keep_settings=True)
    main = app.wait_for_window(MAIN)
    app.wait_for(name="Notes", within=main)
    expect(main.find(role="label", name="Welcome to Pellora AI") is None, "onboarding showed again")


def test_every_control_has_a_name(e2e):
    app = e2e.launch()
    app.wait_for_window(MAIN)
    app.press("ctrl+shift+c", window=MAIN)
    app.wait_for_window("AI Chat")
    app.press("ctrl+alt+r", window=MAIN)
    app.wait_for_window("Meeting Recorder")
    unnamed = app.unnamed_controls()
    expect(not unnamed, f"controls without an accessible name: {unnamed}\n{app.dump()}")


def test_quit_ends_the_app(e2e):
    app = e2e.launch()
    app.wait_for_window(MAIN)
    app.press("ctrl+shift+c", window=MAIN)
    app.wait_for_window("AI Chat")
    app.press("ctrl+q", window="AI Chat")
    status = app.wait_for_exit()
    expect(status == 0, f"the app ended with status {status}")


def test_note_commands_need_a_focused_main_window(e2e):
    app = e2e.launch()
    main = app.wait_for_window(MAIN)
    app.press("ctrl+shift+c", window=MAIN)
    chat = app.wait_for_window("AI Chat")
    app.focus("AI Chat")
    for label in ("Pin Note", "Start Voice Note", "Delete Note", "All Notes", "Starred"):
        item = app.wait_for(role="menu item", name=label, within=chat, showing=False)
        expect(not item.is_enabled(), f"{label} is enabled while the chat window is active")
    for label in ("Record Meeting…", "New Note", "AI Chat", "Main Window"):
        item = app.wait_for(role="menu item", name=label, within=chat, showing=False)
        expect(item.is_enabled(), f"{label} is disabled while the chat window is active")
    # "Main Window" brings the main window back, never the chat or recorder window.
    app.press("ctrl+0")
    app.wait_until(lambda: main.is_active(), "the main window to be active")


def test_closing_the_last_main_window_quits_but_closing_the_chat_does_not(e2e):
    app = e2e.launch()
    app.wait_for_window(MAIN)
    app.press("ctrl+shift+c", window=MAIN)
    app.wait_for_window("AI Chat")
    app.press("ctrl+w", window="AI Chat")
    app.wait_until(lambda: not app.windows_named("AI Chat"), "the chat window to close")
    expect(app.is_running(), "closing the chat window ended the app")
    # Linux has no Dock to bring a window back from: the last main window closing ends the app.
    app.press("ctrl+w", window=MAIN)
    status = app.wait_for_exit()
    expect(status == 0, f"the app ended with status {status}")
