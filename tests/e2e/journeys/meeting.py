"""The meeting recorder: a call played into the default output while recording becomes a
meeting-minutes note in the main window, with the turns of "You" (the microphone) and "Others"
(what the computer plays). The speech model is a tiny one with random weights: its words do not
matter, only that both sources reach the minutes."""

import os
import subprocess

from pellora_e2e import expect

MAIN = "Pellora AI"
RECORDER = "Meeting Recorder"
# Where the app finds a downloaded tiny model: Documents/<hub folder>/models/<repository>/<variant>.
MODEL_FOLDER = ("Documents", "huggingface", "models", "ggerganov", "whisper.cpp", "openai_whisper-tiny.en")
PLAY_SECONDS = 10


def make_speech_model(e2e):
    """The tiny speech model, where the app finds a downloaded one."""
    folder = e2e.home.joinpath(*MODEL_FOLDER)
    folder.mkdir(parents=True)
    subprocess.run([os.environ["PELLORA_E2E_MEETING_MEDIA_TOOL"], "model", str(folder / "ggml-tiny.en.bin")],
                   check=True, timeout=120)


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
