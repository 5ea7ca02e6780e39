"""The chat: asking about the notes, reading the sources, stopping, starting a new chat."""

import json
import os
import re
import subprocess
from datetime import datetime, timezone

from pellora_e2e import expect

MAIN = "Pellora AI"
CHAT = "AI Chat"
MODEL_FILE = "google_gemma-3n-E4B-it-Q4_K_M.gguf"
# The chat history is kept on disk only outside the in-memory test switch; the update check then
# asks this machine, never the network.
ON_DISK = {"uiTestingInMemoryStore": False, "updateFeedURL": "http://127.0.0.1:9/latest.json"}
CITED_ANSWER = ("The plumber comes on Friday morning to fix the boiler in the basement [1]; he takes the key "
                "from the neighbour at number four [2].")
EXCERPT = "The plumber comes on Friday morning."
FULL_TEXT = "The plumber comes on Friday morning to fix the boiler in the basement. Ask for the key at number four."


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
    settings = ON_DISK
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


def put_cited_answer(e2e):
    """A chat history whose one conversation ends with an answer citing two notes by number, as
    the model writes its answers."""
    now = (datetime.now(timezone.utc) - datetime(2001, 1, 1, tzinfo=timezone.utc)).total_seconds()

    def source(number, title):
        return {"id": f"S{number}", "sourceNumber": number, "parentType": "NOTE", "parentId": f"NOTE-{number}",
                "parentInfo": f"Note: {title}", "startChar": 0, "endChar": len(EXCERPT), "snippet": EXCERPT,
                "fullText": FULL_TEXT, "tags": ["home"], "relevanceScore": 0.9}
    messages = [{"id": "M1", "role": "user", "content": "When does the plumber come?", "createdAt": now},
                {"id": "M2", "role": "assistant", "content": CITED_ANSWER,
                 "sources": [source(1, "Boiler repair"), source(2, "Neighbours")], "createdAt": now}]
    e2e.data_dir.mkdir(parents=True, exist_ok=True)
    (e2e.data_dir / "chat-history.json").write_text(json.dumps(
        [{"id": "C1", "title": "When does the plumber come?", "updatedAt": now, "messages": messages}]))


def minimum_size(app, title):
    """The smallest size the window asks of the window manager (its WM_NORMAL_HINTS)."""
    hints = subprocess.run(["xprop", "-id", app.x_window_of(title), "WM_NORMAL_HINTS"], capture_output=True,
                           text=True, check=True, env=app.session.x_env).stdout
    found = re.search(r"minimum size: (\d+) by (\d+)", hints)
    expect(found, f"the window asks for no minimum size: {hints!r}")
    return int(found.group(1)), int(found.group(2))


def test_a_citation_is_a_link_that_opens_its_source_and_the_window_makes_room(e2e):
    put_cited_answer(e2e)
    app = e2e.launch(settings=ON_DISK)
    chat = open_chat(app)
    answer = answer_label(app, chat)
    # The answer is read whole, and each citation in it is a link of its own.
    expect(answer.text() == CITED_ANSWER, f"the answer reads {answer.text()!r}")
    links = [node for node in answer.children() if node.role == "link"]
    expect([link.name for link in links] == ["Source 1", "Source 2"], f"the answer's links: {links}")
    expect(links[1].description == "Note: Neighbours", f"the second link says {links[1].description!r}")
    expect(inside(answer.extents(), links[1].extents()), f"the link {links[1].extents()} lies outside the answer")
    width, _ = chat.size()
    expect(width < 700, f"the chat window starts {width} wide")
    links[1].do()
    app.wait_for(role="label", name="Source [2]", within=chat)

    # The passages are heard with their texts, each described by its caption.
    panel = app.wait_for(name="Source", within=chat)
    passages = {node.description: node for node in panel.walk() if node.role == "label" and node.description}
    expect(set(passages) >= {"Excerpt", "Full Text"}, f"the panel's described labels: {sorted(passages)}")
    expect(passages["Excerpt"].text() == EXCERPT, f"the excerpt reads {passages['Excerpt'].text()!r}")
    expect(passages["Full Text"].text() == FULL_TEXT, f"the full text reads {passages['Full Text'].text()!r}")

    # The window grew to hold the panel beside a conversation of its own smallest width, and asks
    # the window manager for no less, its menu bar counted.
    conversation = app.wait_for(name="Conversation", within=chat)
    app.wait_until(lambda: conversation.size()[0] >= 400, "the conversation to keep 400 of its width")
    least_width, least_height = minimum_size(app, CHAT)
    expect(least_width >= 700, f"the window may be made {least_width} wide beside the source")
    menu_bar = app.wait_for(role="menu bar", within=chat)
    expect(least_height >= 400 + menu_bar.size()[1], f"the window may be made {least_height} high "
                                                       f"under a {menu_bar.size()[1]} high menu bar")
    _, top, _, height = chat.extents()
    field = app.wait_for(role="text", name="Ask about your notes", within=chat)
    _, field_top, _, field_height = field.extents()
    expect(field_top + field_height <= top + height, f"the question field {field.extents()} ends below the window {chat.extents()}")
    e2e.screenshot("cited-answer-source")
    # Closed, the window may be narrow again.
    app.wait_for(role="push button", name="Close source", within=chat).do()
    app.wait_until(lambda: minimum_size(app, CHAT)[0] < 700, "the window's minimum to narrow with the panel gone")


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
