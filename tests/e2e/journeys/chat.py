"""The chat: asking about the notes, reading the sources, stopping, starting a new chat."""

import os
import subprocess

from pellora_e2e import expect

MAIN = "Pellora AI"
CHAT = "AI Chat"
MODEL_FILE = "google_gemma-3n-E4B-it-Q4_K_M.gguf"


def create_note(e2e, text, title=""):
    """Creates a note the way the desktop's actions do, over the app's session-bus interface."""
    result = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.pellora.PelloraAI", "/org/pellora/PelloraAI",
         "org.pellora.PelloraAI.Actions.CreateNote", f"string:{text}", f"string:{title}"],
        env=e2e.env, capture_output=True, text=True, timeout=30)
    expect(result.returncode == 0, f"CreateNote failed: {result.stderr}")


def put_slow_model(e2e):
    """A random-weight model big enough that its answer streams for a while: the scenario has to
    see it grow and stop it, and a tiny model fills its context before a slow machine looks."""
    documents = e2e.home / "Documents"
    documents.mkdir(parents=True, exist_ok=True)
    tool = os.environ["PELLORA_E2E_TINY_CHAT_MODEL_TOOL"]
    subprocess.run([tool, "--slow", str(documents / MODEL_FILE)], check=True, timeout=120)


def open_chat(app):
    app.wait_for_window(MAIN)
    app.press("ctrl+shift+c", window=MAIN)
    return app.wait_for_window(CHAT)


def ask(app, chat, question):
    field = app.wait_for(role="text", name="Ask about your notes", within=chat)
    field.do() if field.actions() else None
    app.focus(CHAT)
    app.type_text(question)
    app.press("Return", window=CHAT)


def click(app, node):
    """A real mouse click in the middle of a control (menus open on a click, not on an action)."""
    x, y, width, height = node.extents()
    subprocess.run(["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2), "click", "1"],
                   check=True, env=app.session.x_env)


def open_chats_menu(app, chat):
    button = app.wait_for(role="push button", name="Chats", within=chat)
    app.open_menu_with(lambda: click(app, button))


def answer_label(app, chat, timeout=60):
    return app.wait_for(role="label", name="Answer", within=chat, timeout=timeout)


def test_without_a_model_the_answer_quotes_the_note_and_opens_its_source(e2e):
    app = e2e.launch()
    app.wait_for_window(MAIN)
    create_note(e2e, "The plumber comes on Friday morning to fix the boiler.", "Boiler repair")
    chat = open_chat(app)
    app.wait_for(role="label", name=lambda n: n.startswith("Download AI model"), within=chat)
    ask(app, chat, "When does the plumber come?")
    answer = answer_label(app, chat)
    app.wait_until(lambda: "Boiler repair" in answer.description, "the answer to name the note")
    app.wait_for(role="push button", name="View Source", within=chat).do()
    app.wait_for(role="label", name="Source [1]", within=chat)
    app.wait_for(role="push button", name="Open Note", within=chat)


def test_after_a_restart_the_answer_still_quotes_the_notes_passage(e2e):
    # A store opened afresh reads its passages' texts after the window shows: the answer must
    # still quote the passage, not an empty one.
    app = e2e.launch()
    app.wait_for_window(MAIN)
    create_note(e2e, "The plumber comes on Friday morning to fix the boiler.", "Boiler repair")
    app.press("ctrl+q", window=MAIN)
    app.wait_for_exit()

    app = e2e.launch()
    chat = open_chat(app)
    ask(app, chat, "When does the plumber come?")
    answer = answer_label(app, chat)
    app.wait_until(lambda: "Friday morning" in answer.description, "the answer to quote the passage")
    app.wait_for(role="push button", name="View Source", within=chat).do()
    app.wait_for(role="label", name="Source [1]", within=chat)


def test_with_a_model_the_answer_grows_stops_and_lists_its_sources(e2e):
    put_slow_model(e2e)
    app = e2e.launch()
    app.wait_for_window(MAIN)
    create_note(e2e, "The quarterly budget review is on Tuesday with the finance team.", "Budget")
    chat = open_chat(app)
    # While the model loads, the status row says so beside a busy bar.
    status = app.wait_for(role="label", name=lambda n: n in ("Loading AI model...", "AI model ready"), within=chat,
                          timeout=120)
    if status.name == "Loading AI model...":
        # A fast machine may finish loading between two looks: the bar or the ready line, whichever comes.
        seen = app.wait_until(
            lambda: chat.find(role="progress bar", name="Working")
            or chat.find(role="label", name="AI model ready"), "a busy bar while the model loads", timeout=120)
        if seen.role == "progress bar":
            e2e.screenshot("loading")
    app.wait_for(role="label", name="AI model ready", within=chat, timeout=120)
    ask(app, chat, "When is the budget review?")
    answer = answer_label(app, chat, timeout=120)
    app.wait_for(role="push button", name="Stop generating", within=chat)
    first = app.wait_until(lambda: answer.description.strip(), "the answer's first words")
    app.wait_until(lambda: len(answer.description.strip()) > len(first), "the answer to grow")
    e2e.screenshot("answering")
    # The model's random words would go on until its context is full: Stop ends the answer and keeps its text.
    app.press("ctrl+period", window=CHAT)
    app.wait_for(role="push button", name="Send", within=chat, timeout=60)
    kept = answer.description
    app.settle(1.0)
    expect(answer.description == kept, "the answer went on after Stop")
    sources = chat.find(role="push button", name="View Source") or chat.find(
        role="push button", name=lambda n: n.endswith(" Sources"))
    if sources is None:
        # The answer cited its source by number: the number is a link in the bubble.
        expect("[1]" in answer.description, f"no way to the sources in: {answer.description!r}")
        return
    sources.do()
    if sources.name == "View Source":
        app.wait_for(role="label", name="Source [1]", within=chat)


def test_new_chat_clears_the_conversation(e2e):
    app = e2e.launch()
    app.wait_for_window(MAIN)
    create_note(e2e, "Remember to water the tomatoes every evening.", "Garden")
    chat = open_chat(app)
    ask(app, chat, "What about the tomatoes?")
    answer_label(app, chat)
    open_chats_menu(app, chat)
    app.walk_open_menu_to("New Chat")
    app.press("Return")
    app.wait_until(lambda: chat.find(role="label", name="Answer") is None, "the conversation to clear")
    app.wait_for(role="label", name="Ask About Your Notes", within=chat)


def test_an_earlier_chat_is_offered_after_a_restart(e2e):
    # The history is kept on disk only outside the in-memory test switch; the update check then
    # asks this machine, never the network.
    settings = {"uiTestingInMemoryStore": False, "updateFeedURL": "http://127.0.0.1:9/latest.json"}
    app = e2e.launch(settings=settings)
    app.wait_for_window(MAIN)
    create_note(e2e, "Remember to water the tomatoes every evening.", "Garden")
    chat = open_chat(app)
    ask(app, chat, "What about the tomatoes?")
    answer_label(app, chat)
    app.press("ctrl+q", window=MAIN)
    app.wait_for_exit()

    app = e2e.launch(settings=settings)
    chat = open_chat(app)
    answer_label(app, chat)  # the conversation of a moment ago is back on screen
    open_chats_menu(app, chat)
    app.walk_open_menu_to("New Chat")
    app.press("Return")
    app.wait_for(role="label", name="Ask About Your Notes", within=chat)
    open_chats_menu(app, chat)
    # New Chat is now disabled: the keyboard passes it by on its way to Earlier Chats.
    app.walk_open_menu_to("Earlier Chats")
    app.press("Right", "Return")
    answer = answer_label(app, chat)
    expect("tomatoes" in answer.description, f"the earlier chat's answer: {answer.description!r}")


def inside(outer, inner):
    """Whether the screen rectangle `inner` (x, y, width, height) lies wholly within `outer`."""
    ox, oy, ow, oh = outer
    ix, iy, iw, ih = inner
    return iw > 0 and ih > 0 and ox <= ix and oy <= iy and ix + iw <= ox + ow and iy + ih <= oy + oh


def test_the_source_panel_stands_whole_beside_the_conversation(e2e):
    # At the chat window's own size, light and dark: the panel, its header and its excerpt lie
    # within the window, and the conversation ends where the panel begins.
    for look in ("light", "dark"):
        app = e2e.launch(settings={"appearanceMode": look})
        app.wait_for_window(MAIN)
        create_note(e2e, "The plumber comes on Friday morning to fix the boiler.", "Boiler repair")
        chat = open_chat(app)
        ask(app, chat, "When does the plumber come?")
        answer = answer_label(app, chat)
        app.wait_until(lambda: "Boiler repair" in answer.description, "the answer to name the note")
        app.wait_for(role="push button", name="View Source", within=chat).do()
        header = app.wait_for(role="label", name="Source [1]", within=chat)
        panel = app.wait_for(name="Source", within=chat)
        excerpt = app.wait_for(role="label", name="Excerpt", within=panel)
        conversation = app.wait_for(name="Conversation", within=chat)
        e2e.screenshot(f"source-panel-{look}")
        window = chat.extents()
        expect(inside(window, panel.extents()), f"{look}: the panel {panel.extents()} runs out of the window {window}")
        expect(panel.size()[0] == 300, f"{look}: the panel is {panel.size()[0]} wide")
        expect(inside(panel.extents(), header.extents()), f"{look}: the header {header.extents()} is cut")
        expect(inside(panel.extents(), excerpt.extents()), f"{look}: the excerpt {excerpt.extents()} is cut")
        cx, _, cw, _ = conversation.extents()
        expect(cx + cw <= panel.extents()[0], f"{look}: the conversation {conversation.extents()} covers the panel")
        app.press("ctrl+q", window=MAIN)
        app.wait_for_exit()
