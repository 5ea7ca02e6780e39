"""Voice notes and read-aloud: the voice button without a speech model, and a chat answer and a
note read aloud that the desktop's media controls (MPRIS on the session bus) show and pause; the
note's spoken word is selected where assistive technology reads it, and a long paragraph's first
word is marked without waiting for the rest to be made."""

import subprocess
import time

from journeys.chat import answer_label, ask, create_note, open_chat
from journeys.main_window import select_row
from note_store import start_with_notes
from pellora_e2e import expect

MAIN = "Pellora AI"
MPRIS = ["--dest=org.mpris.MediaPlayer2.pellora", "/org/mpris/MediaPlayer2"]


def mpris(e2e, *arguments):
    result = subprocess.run(["dbus-send", "--session", "--print-reply", *MPRIS, *arguments],
                            env=e2e.env, capture_output=True, text=True, timeout=30)
    expect(result.returncode == 0, f"the media controls did not answer: {result.stderr}")
    return result.stdout


def playback_status(e2e):
    reply = mpris(e2e, "org.freedesktop.DBus.Properties.Get", "string:org.mpris.MediaPlayer2.Player",
                  "string:PlaybackStatus")
    for status in ("Playing", "Paused", "Stopped"):
        if f'"{status}"' in reply:
            return status
    return reply


def test_voice_button_without_a_speech_model_asks_for_the_download(e2e):
    app = e2e.launch()
    main = app.wait_for_window(MAIN)
    button = app.wait_for(role="push button", name="Voice Note", within=main)
    button.do()
    alert = app.wait_for_window("Whisper Model Required")
    app.wait_for(role="label", name=lambda n: n.startswith("Please download the Whisper voice model"), within=alert)
    app.wait_for(role="push button", name="Voice Note", within=main)


def test_a_chat_answer_read_aloud_is_paused_from_the_media_controls(e2e):
    app = e2e.launch()
    app.wait_for_window(MAIN)
    create_note(e2e, "The garden party starts at noon on Saturday, with lemonade, music and a long walk "
                     "around the lake for everyone who comes early.", "Garden party")
    chat = open_chat(app)
    ask(app, chat, "When does the garden party start?")
    answer_label(app, chat)
    expect(playback_status(e2e) == "Stopped", "nothing is read before Listen")

    app.wait_for(role="push button", name="Listen to this answer", within=chat).do()
    app.wait_for(role="push button", name="Stop reading this answer", within=chat)
    app.wait_until(lambda: playback_status(e2e) == "Playing", "the media controls to say Playing")
    reply = mpris(e2e, "org.freedesktop.DBus.Properties.Get", "string:org.mpris.MediaPlayer2.Player",
                  "string:Metadata")
    expect("Chat answer" in reply, f"the media controls show the title: {reply}")

    mpris(e2e, "org.mpris.MediaPlayer2.Player.PlayPause")
    app.wait_until(lambda: playback_status(e2e) == "Paused", "PlayPause to pause the reading")
    mpris(e2e, "org.mpris.MediaPlayer2.Player.PlayPause")
    app.wait_until(lambda: playback_status(e2e) == "Playing", "PlayPause to resume it")

    app.wait_for(role="push button", name="Stop reading this answer", within=chat).do()
    app.wait_until(lambda: playback_status(e2e) == "Stopped", "Stop to end the reading")
    app.wait_for(role="push button", name="Listen to this answer", within=chat)


NOTE_BODY = "Tomatoes need stakes before the wind turns.\nWater the herbs every evening."


def test_a_note_read_aloud_marks_its_spoken_word_and_pauses_from_the_media_controls(e2e):
    app, main = start_with_notes(e2e, [("Garden plan", NOTE_BODY)])
    select_row(app, main, "Garden plan")
    body = app.wait_for(role="text", name="Note body", within=main)
    expect(playback_status(e2e) == "Stopped", "nothing is read before Read Aloud")

    app.wait_for(role="push button", name="Read Aloud", within=main).do()
    app.wait_for(role="push button", name="Stop Reading", within=main)
    app.wait_for(name="Read aloud controls", within=main)
    app.wait_until(lambda: playback_status(e2e) == "Playing", "the media controls to say Playing")
    reply = mpris(e2e, "org.freedesktop.DBus.Properties.Get", "string:org.mpris.MediaPlayer2.Player",
                  "string:Metadata")
    expect("Garden plan" in reply, f"the media controls show the note's title: {reply}")

    # The spoken word is the selection of the note's text: one whole word of the body.
    spoken = app.wait_until(body.selected_text, "a spoken word selected in the note")
    start, end, word = spoken
    words = NOTE_BODY.replace("\n", " ").replace(".", "").split()
    expect(word.strip(".") in words and NOTE_BODY[start:end] == word, f"the selection {spoken} is a word of the body")

    mpris(e2e, "org.mpris.MediaPlayer2.Player.PlayPause")
    app.wait_until(lambda: playback_status(e2e) == "Paused", "PlayPause to pause the reading")
    app.wait_for(role="push button", name="Resume reading", within=main)
    paused_on = body.selected_text()
    expect(paused_on is not None, "the paused word stays marked")
    app.settle(1.0)
    expect(body.selected_text() == paused_on, f"the mark stays put while paused: {paused_on} then {body.selected_text()}")
    e2e.screenshot("note-read-aloud")

    app.wait_for(role="push button", name="Stop Reading", within=main).do()
    app.wait_until(lambda: playback_status(e2e) == "Stopped", "Stop Reading to end the reading")
    app.wait_for(role="push button", name="Read Aloud", within=main)
    app.wait_until(lambda: body.selected_text() is None, "the mark to go with the reading")
    expect(body.text() == NOTE_BODY, f"reading changed nothing in the note: {body.text()!r}")


def long_paragraph(words):
    """One paragraph of `words` words in sentences of eight."""
    vocabulary = ["garden", "budget", "meeting", "river", "summer", "kitchen", "travel", "notes", "plan", "ideas"]
    chosen = [vocabulary[(i * 7 + i // 10) % len(vocabulary)] for i in range(words)]
    sentences = [" ".join(chosen[i:i + 8]).capitalize() + "." for i in range(0, words, 8)]
    return " ".join(sentences)


def test_a_long_paragraph_read_aloud_marks_its_first_word_within_two_seconds(e2e):
    body_text = long_paragraph(400)
    e2e.start_sound_server()
    # No title: a spoken title would add its own length in real time to the wait measured here.
    app, main = start_with_notes(e2e, [("", body_text)])
    select_row(app, main, lambda name: bool(name) and "Garden" in name)
    body = app.wait_for(role="text", name="Note body", within=main)
    button = app.wait_for(role="push button", name="Read Aloud", within=main)

    started = time.monotonic()
    button.do()
    spoken = app.wait_until(body.selected_text, "the paragraph's first word marked")
    waited = time.monotonic() - started
    expect(spoken[:2] == (0, len("Garden")), f"the first word is marked first: {spoken}")
    expect(waited < 2.0, f"the first word was marked after {waited:.1f} s")

    app.wait_for(role="push button", name="Stop Reading", within=main).do()
    app.wait_for(role="push button", name="Read Aloud", within=main)
