"""The meeting recorder: a call played into the default output while recording becomes a
meeting-minutes note in the main window, with the turns of "You" (the microphone) and "Others"
(what the computer plays). The speech model is a tiny one with random weights: its words do not
matter, only that both sources reach the minutes. An open recorder follows the speech model placed
through the settings, and Return starts a recording from the start view."""

import os
import subprocess

import pyatspi

from journeys.settings import open_settings_tab
from model_hub import ModelHub
from pellora_e2e import expect

MAIN = "Pellora AI"
RECORDER = "Meeting Recorder"
# Where the app finds a downloaded tiny model: Documents/<hub folder>/models/<repository>/<variant>.
MODEL_FOLDER = ("Documents", "huggingface", "models", "ggerganov", "whisper.cpp", "openai_whisper-tiny.en")
MODEL_HUB_PATH = "/ggerganov/whisper.cpp/resolve/main/ggml-tiny.en.bin"
PLAY_SECONDS = 10


def make_speech_model(e2e):
    """The tiny speech model, where the app finds a downloaded one."""
    folder = e2e.home.joinpath(*MODEL_FOLDER)
    folder.mkdir(parents=True)
    subprocess.run([os.environ["PELLORA_E2E_MEETING_MEDIA_TOOL"], "model", str(folder / "ggml-tiny.en.bin")],
                   check=True, timeout=120)


def speech_model_bytes(e2e):
    path = e2e.home / "made.bin"
    subprocess.run([os.environ["PELLORA_E2E_MEETING_MEDIA_TOOL"], "model", str(path)], check=True, timeout=120)
    data = path.read_bytes()
    path.unlink()
    return data


def make_media(e2e):
    make_speech_model(e2e)
    tool = os.environ["PELLORA_E2E_MEETING_MEDIA_TOOL"]
    call = e2e.home / "call.wav"
    subprocess.run([tool, "speech", str(call), str(PLAY_SECONDS)], check=True, timeout=120)
    return call


def play(e2e, wav, sink=None):
    device = [f"--device={sink}"] if sink else []
    return subprocess.Popen(["paplay", *device, str(wav)], env=e2e.env, stderr=subprocess.PIPE, text=True)


def test_a_recorded_call_opens_as_minutes_with_you_and_others(e2e):
    e2e.start_sound_server()
    call = make_media(e2e)
    app = e2e.launch()
    main = app.wait_for_window(MAIN)
    app.press("ctrl+alt+r", window=MAIN)
    recorder = app.wait_for_window(RECORDER)
    app.wait_for(role="push button", name="Start Recording", within=recorder).do()
    app.wait_for(name="Recording in progress", within=recorder, timeout=60)
    e2e.screenshot("live")

    # The call into the default output ("Others") and the same speech into the room the
    # microphone hears ("You"), at once.
    players = [play(e2e, call), play(e2e, call, sink="room")]
    for player in players:
        _, errors = player.communicate(timeout=PLAY_SECONDS * 6)
        expect(player.returncode == 0, f"paplay failed: {errors}")
    app.wait_for(role="push button", name="Stop", within=recorder).do()

    # Stop waits for the last chunks' transcription, then the review offers the minutes.
    save = app.wait_for(role="push button", name="Save as Meeting Minutes", within=recorder, timeout=180)
    e2e.screenshot("review")
    save.do()

    body = app.wait_for(role="text", name="Note body", within=main)
    app.wait_until(lambda: "You: " in body.text() and "Others: " in body.text(),
                   "the minutes note with turns of You and Others in the main window", timeout=30)
    text = body.text()
    expect("No speech was recognised" not in text, f"the minutes are empty: {text}")
    e2e.screenshot("minutes")


def open_recorder(app):
    app.wait_for_window(MAIN)
    app.press("ctrl+alt+r", window=MAIN)
    return app.wait_for_window(RECORDER)


def test_an_open_recorder_can_start_once_the_speech_model_is_placed_through_the_settings(e2e):
    e2e.start_sound_server()
    hub = ModelHub(speech_model_bytes(e2e), MODEL_HUB_PATH).start()
    try:
        app = e2e.launch(settings={"modelHubHost": hub.origin})
        recorder = open_recorder(app)
        start = app.wait_for(role="push button", name="Start Recording", within=recorder)
        expect(not start.is_enabled(), "Start Recording is enabled without a speech model")

        settings = open_settings_tab(app, "Voice")
        app.wait_for(role="push button", name="Download Whisper Model", within=settings).do()
        app.wait_for(role="push button", name="Delete Whisper Model", within=settings, timeout=60)

        # The same recorder window, never closed meanwhile, now offers to record.
        app.wait_until(start.is_enabled, "Start Recording to become enabled in the open recorder")
        expect(len(app.windows_named(RECORDER)) == 1, "the recorder was opened again")
        e2e.screenshot("ready")
    finally:
        hub.stop()


def give_focus(app, node, what):
    node.acc.queryComponent().grabFocus()
    app.wait_until(lambda: node.states().contains(pyatspi.STATE_FOCUSED), f"the focus in {what}")


def test_return_starts_a_recording_from_the_start_view(e2e):
    e2e.start_sound_server()
    make_speech_model(e2e)
    app = e2e.launch()
    # Return where the focus lands as the window opens, then with a title being typed.
    for title in (None, "Weekly sync"):
        recorder = open_recorder(app)
        start = app.wait_for(role="push button", name="Start Recording", within=recorder)
        app.wait_until(start.is_enabled, "Start Recording to be enabled")
        if title:
            field = app.wait_for(role="text", name="Meeting title", within=recorder)
            app.focus(RECORDER)
            give_focus(app, field, "the meeting title")
            app.type_text(title)
        app.press("Return", window=RECORDER)
        app.wait_for(name="Recording in progress", within=recorder, timeout=60)
        if title:
            field = app.wait_for(role="text", name="Meeting title", within=recorder)
            expect(field.text() == title, f"the title reads {field.text()!r} while recording")

        # Discarded, the recorder is back at its start view for the next case.
        app.wait_for(role="push button", name="Discard", within=recorder).do()
        confirm = app.wait_for_window("Discard this recording?")
        app.wait_for(role="push button", name="Discard Recording", within=confirm).do()
        app.wait_for(role="push button", name="Start Recording", within=recorder, timeout=30)
