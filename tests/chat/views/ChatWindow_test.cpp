/*
 * Drives the real chat widgets, with a scripted model service and fixed search hits in place of
 * the model and the note store. A test types or clicks, lets the event loop settle, feeds the
 * stream and settles again before looking at the widgets, the clipboard or the accessibility tree.
 * The fixture's chat view, view model and download service share one temporary folder. Later tests
 * measure layout at several sizes, follow a palette switch and count paint events.
 */
#include "chat/views/ChatInputField.h"
#include "chat/views/CitationSourcePanel.h"
#include "chat/views/MacChatView.h"
#include "chat/views/MacChatWindowView.h"
#include "chat/views/MacMessageBubbleView.h"
#include "chat/views/NoteAssistantSheet.h"

#include "base/Announcer.h"
#include "base/NotificationCenter.h"
#include "base/NotificationNames.h"
#include "chat/ChatViewModel.h"
#include "chat/ScriptedChatModelService.h"
#include "llm/ModelDownloadService.h"
#include "support/AppPaletteSwitch.h"
#include "support/ModalAnswer.h"
#include "support/TestEnvironment.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QPointer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextDocument>
#include <QTest>
#include <QToolButton>
#include <QPaintEvent>

#include <functional>
#include <map>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using test::ScriptedChatModelService;

// Gives the same hits whatever the question, the notes or the limit, so a test knows which source
// each citation number stands for.
class HitsRetrieval : public NoteRetrieval {
public:
    QList<SearchResult> rankedRetrieval(const QString&, const std::vector<Note*>&, qsizetype) override { return hits; }
    QList<SearchResult> hits;
};

// Scores fall with the number, 0.9 for hit 1 and 0.8 for hit 2, so the hits are already in ranked
// order.
SearchResult hit(int n)
{
    return SearchResult{QString("chunk-%1").arg(n), QString("chunk-%1").arg(n), QString("note-%1").arg(n),
                        QString("Title %1").arg(n), QString("Passage number %1 about the launch budget.").arg(n),
                        0, 40, 1.0 - n * 0.1, {QString("tag %1").arg(n)}};
}

// Handling one event often queues another, such as a future's continuation, then a signal, then a
// new layout, so several rounds are run. It does not wait for time to pass; timers need
// QTest::qWait.
void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// Looks a button up by the name a screen reader would hear, so changing that name breaks the tests
// too. Returns the first match, hidden or not, and null if there is none.
QToolButton* buttonNamed(QWidget& root, const QString& accessibleName)
{
    for (auto* button : root.findChildren<QToolButton*>())
        if (button->accessibleName() == accessibleName)
            return button;
    return nullptr;
}

// The order of the members is the order of construction: the folder comes before the services that
// take paths from it, and the chat view comes last because it refers to the view model and the
// downloads. Destruction runs the other way, so the view goes first.
class ChatWindowTest : public ::testing::Test {
protected:
    ChatWindowTest()
        : retrieval(std::make_shared<HitsRetrieval>()),
          service(std::make_shared<ScriptedChatModelService>()),
          downloads(ModelDownloadService::Environment{folder.filePath("Documents"), folder.filePath("Caches"), {}, 1000}),
          viewModel(ChatHistoryStore(folder.filePath("chat-history.json")), retrieval)
    {
        viewModel.setGemmaService(service);
        viewModel.setModelDownloadService(&downloads);
        // Two hits, so an answer can cite [1] and [2] while [9] names nothing.
        retrieval->hits = {hit(1), hit(2)};
    }

    // Makes the model look downloaded and loaded. The file holds four bytes only and is never read
    // as a model, since the scripted service answers. Call it before sending; without it no model
    // file exists in the folder.
    void useLoadedModel()
    {
        QDir().mkpath(folder.filePath("Documents"));
        QFile file(downloads.modelFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("GGUF");
        file.close();
        // The service must look again, because the file was written after it was constructed.
        downloads.checkModelStatus();
        service->loaded = true;
    }

    // Replaces the whole text at once, without key events, and leaves the cursor at the start.
    void type(const QString& text) { chat.inputField()->setPlainText(text); }

    test::TemporaryFolder folder;
    std::shared_ptr<HitsRetrieval> retrieval;
    std::shared_ptr<ScriptedChatModelService> service;
    ModelDownloadService downloads;
    ChatViewModel viewModel;
    MacChatView chat{viewModel, &downloads, nullptr};
};

TEST_F(ChatWindowTest, BlankInputSendsNothingAndKeepsItsText)
{
    QToolButton* send = buttonNamed(chat, "Send");
    ASSERT_NE(send, nullptr);
    // An empty field disables Send, but blanks do not. The click below therefore really reaches
    // the sending code, which has to refuse the text itself and leave it in the field.
    EXPECT_FALSE(send->isEnabled());
    type("   ");
    EXPECT_TRUE(send->isEnabled());
    send->click();
    settle();
    EXPECT_TRUE(viewModel.messages().isEmpty());
    EXPECT_EQ(chat.inputField()->toPlainText(), "   ");
}

TEST_F(ChatWindowTest, ReturnSendsAndShiftReturnAddsALine)
{
    chat.show();
    type("first line");
    // Without this the cursor would still be at the start and the new line would go in front of
    // the text.
    chat.inputField()->moveCursor(QTextCursor::End);
    QTest::keyClick(chat.inputField(), Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(chat.inputField()->toPlainText(), "first line\n");
    QTest::keyClicks(chat.inputField(), "second");
    QTest::keyClick(chat.inputField(), Qt::Key_Return);
    settle();
    // The question is in the conversation even though this test has no model file, so sending does
    // not depend on a model.
    ASSERT_FALSE(viewModel.messages().isEmpty());
    EXPECT_EQ(viewModel.messages().front().content, "first line\nsecond");
    EXPECT_TRUE(chat.inputField()->toPlainText().isEmpty());
}

TEST_F(ChatWindowTest, KeypadEnterFollowsTheReturnRules)
{
    chat.show();
    type("first line");
    chat.inputField()->moveCursor(QTextCursor::End);
    // The keypad's Enter is a different key code and always carries KeypadModifier. A handler that
    // compares the modifiers for equality with Shift, or with none, would miss it.
    QTest::keyClick(chat.inputField(), Qt::Key_Enter, Qt::KeypadModifier | Qt::ShiftModifier);
    EXPECT_EQ(chat.inputField()->toPlainText(), "first line\n");
    QTest::keyClicks(chat.inputField(), "second");
    QTest::keyClick(chat.inputField(), Qt::Key_Enter, Qt::KeypadModifier);
    settle();
    ASSERT_FALSE(viewModel.messages().isEmpty());
    EXPECT_EQ(viewModel.messages().front().content, "first line\nsecond");
    EXPECT_TRUE(chat.inputField()->toPlainText().isEmpty());
}

TEST_F(ChatWindowTest, WhileTheModelLoadsTheBannerAndStatusRowShowABusyIndicator)
{
    useLoadedModel();
    service->loaded = false; // the file is there, the model is not loaded yet
    chat.show();
    // Showing the view is enough to start the load; the test does not ask for it. The scripted
    // load stays pending, which holds the view in this state.
    settle();
    ASSERT_EQ(viewModel.modelStatus().kind, ChatViewModel::ModelStatus::Kind::loading);
    auto* bannerBusy = chat.findChild<QProgressBar*>("chatStatusBannerBusy");
    auto* rowBusy = chat.findChild<QProgressBar*>("chatModelStatusBusy");
    ASSERT_NE(bannerBusy, nullptr);
    ASSERT_NE(rowBusy, nullptr);
    EXPECT_TRUE(bannerBusy->isVisible());
    EXPECT_TRUE(rowBusy->isVisible());
    // Qt draws a progress bar as busy when its minimum and maximum are both 0.
    EXPECT_EQ(bannerBusy->maximum(), 0) << "busy, with no amount to show";
    EXPECT_EQ(chat.findChild<QLabel*>("chatStatusBannerText")->text(), "Loading AI model...");

    // Completes the pending load. The banner goes away as a whole, while the status row stays and
    // only changes its text.
    service->finishLoad();
    settle();
    EXPECT_FALSE(chat.findChild<QWidget*>("chatStatusBanner")->isVisible());
    EXPECT_FALSE(rowBusy->isVisible());
    EXPECT_EQ(chat.findChild<QLabel*>("chatModelStatusText")->text(), "AI model ready");
}

// Each busy bar a screen reader meets is named and says where it is on screen: the loading banner's, the status row's and the waiting answer's.
TEST_F(ChatWindowTest, BusyBarsTellAScreenReaderWhereTheyAre)
{
    // Every progress bar a screen reader walks to has a place on the screen: one that does not
    // show is not in the tree at all.
    auto expectNoBarWithoutAPlace = [this] {
        // Held in a std::function because a lambda cannot call itself by name. The walk follows
        // the accessibility tree, not the widget tree, so it meets what a screen reader would
        // meet.
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
            if (node->role() == QAccessible::ProgressBar) {
                EXPECT_FALSE(node->rect().isEmpty()) << "a busy bar with zero extents";
            }
            for (int i = 0; i < node->childCount(); ++i)
                if (QAccessibleInterface* child = node->child(i))
                    walk(child);
        };
        walk(QAccessible::queryAccessibleInterface(&chat));
    };
    chat.resize(700, 600);
    chat.show();
    settle();
    {
        SCOPED_TRACE("no model");
        expectNoBarWithoutAPlace();
    }
    useLoadedModel();
    service->loaded = false;
    // The view was already shown when there was no model, so the load has to be asked for here.
    viewModel.loadModelIfNeeded();
    settle();
    expectNoBarWithoutAPlace();
    // The ASSERT lines leave only this lambda, not the test, but they do keep a null bar from
    // being used.
    auto expectPlaced = [](QProgressBar* bar) {
        ASSERT_NE(bar, nullptr);
        ASSERT_TRUE(bar->isVisible());
        QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(bar);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->text(QAccessible::Name), "Working");
        EXPECT_FALSE(shown->state().invisible);
        const QRect place = shown->rect();
        EXPECT_FALSE(place.isEmpty()) << "zero extents";
        // Accessible rectangles are in screen coordinates, so the widget's own corner is mapped to
        // the screen before comparing.
        EXPECT_EQ(place, QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size()));
    };
    {
        SCOPED_TRACE("loading");
        expectPlaced(chat.findChild<QProgressBar*>("chatStatusBannerBusy"));
        expectPlaced(chat.findChild<QProgressBar*>("chatModelStatusBusy"));
    }
    service->finishLoad();
    settle();
    type("What is the budget?");
    chat.sendMessage();
    settle();
    ASSERT_TRUE(viewModel.isAwaitingResponse());
    SCOPED_TRACE("waiting for the answer");
    // The banner's and the status row's bars are hidden once the model is ready, so the bar still
    // visible belongs to the waiting answer.
    QProgressBar* waiting = nullptr;
    for (auto* bar : chat.findChildren<QProgressBar*>())
        if (bar->isVisible())
            waiting = bar;
    expectPlaced(waiting);
    expectNoBarWithoutAPlace();
    // Ends the stream without any text, and the waiting bar has to leave the tree with it.
    service->lastStream().finish();
    settle();
    SCOPED_TRACE("answered");
    expectNoBarWithoutAPlace();
}

TEST_F(ChatWindowTest, ALongConversationBuildsItsLastRowsAndEarlierOnesOnTheWayUp)
{
    ChatConversation conversation;
    conversation.id = "long";
    // Even numbers are questions and odd ones answers. The number in the id lets the checks below
    // spot a missing, doubled or misplaced row.
    for (int i = 0; i < 200; ++i) {
        ChatMessage message;
        message.id = QString("message-%1").arg(i);
        message.role = i % 2 == 0 ? MessageRole::user : MessageRole::assistant;
        message.content = QString("Message number %1 of a long conversation.").arg(i);
        message.createdAt = QDateTime::currentDateTime();
        conversation.messages.append(message);
    }
    viewModel.openConversation(conversation);
    chat.resize(600, 700);
    chat.show();
    settle();
    // Only one batch is built at first, and it is the last one, since the view opens at the end of
    // the conversation.
    ASSERT_EQ(chat.messageRows().size(), MacChatView::rowBatch);
    EXPECT_EQ(chat.messageRows().back()->message().id, "message-199");
    EXPECT_EQ(chat.firstBuiltMessage(), 200 - MacChatView::rowBatch);

    // Scrolling up builds the rows above; the row being read stays where it is on screen.
    const QList<QScrollArea*> areas = chat.findChildren<QScrollArea*>();
    const auto list = std::find_if(areas.begin(), areas.end(),
                                   [](QScrollArea* area) { return area->accessibleName() == "Conversation"; });
    ASSERT_NE(list, areas.end());
    QScrollBar* bar = (*list)->verticalScrollBar();
    // Each jump to the top should build another batch. The limit of 20 steps ends the loop if rows
    // stop coming, and the check after it then fails.
    for (int step = 0; step < 20 && chat.firstBuiltMessage() > 0; ++step) {
        MacMessageBubbleView* reading = chat.messageRows().front();
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        // Measured after the jump but before the new rows exist. The rows added above push this
        // one down, so the scroll bar must move by the same amount to keep the difference equal,
        // within 2 pixels.
        const int onScreen = reading->y() - bar->value();
        settle();
        EXPECT_NEAR(reading->y() - bar->value(), onScreen, 2) << "step " << step;
    }
    EXPECT_EQ(chat.firstBuiltMessage(), 0);
    const QList<MacMessageBubbleView*> rows = chat.messageRows();
    ASSERT_EQ(rows.size(), 200);
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i]->message().id, QString("message-%1").arg(i));

    // A new question still appears at the end.
    type("And one more?");
    chat.sendMessage();
    settle();
    // At least 201, because a row for the reply may already follow the question. Index 200 is the
    // place right after the 200 old messages.
    ASSERT_GE(chat.messageRows().size(), 201);
    EXPECT_EQ(chat.messageRows()[200]->message().content, "And one more?");
}

TEST_F(ChatWindowTest, WhileGeneratingStopShowsAndCtrlPeriodStops)
{
    useLoadedModel();
    chat.show();
    type("What is the budget?");
    QTest::keyClick(chat.inputField(), Qt::Key_Return);
    settle();
    ASSERT_TRUE(viewModel.isGenerating());
    QToolButton* stop = buttonNamed(chat, "Stop generating");
    // Looked up by name before the visibility check: both buttons exist all the time and only one
    // of them shows.
    ASSERT_NE(stop, nullptr);
    EXPECT_TRUE(stop->isVisible());
    EXPECT_FALSE(buttonNamed(chat, "Send")->isVisible());

    // Return does nothing while an answer is written; the typed question waits in the field.
    type("Next question");
    QTest::keyClick(chat.inputField(), Qt::Key_Return);
    // Checked without settling first: the key press is handled inside keyClick, so a cleared field
    // would show at once.
    EXPECT_EQ(chat.inputField()->toPlainText(), "Next question");

    QTest::keyClick(chat.inputField(), Qt::Key_Period, Qt::ControlModifier);
    // The scripted service only counts the request. Generation is over when the stream ends, so
    // the stream is finished next, as a real service would do after a stop.
    EXPECT_EQ(service->stopCalls, 1);
    service->lastStream().finish();
    settle();
    EXPECT_FALSE(viewModel.isGenerating());
    EXPECT_TRUE(buttonNamed(chat, "Send")->isVisible());
}

TEST_F(ChatWindowTest, ACitationLinkOpensItsSourceInThePanel)
{
    useLoadedModel();
    chat.show();
    type("What is the budget?");
    chat.sendMessage();
    settle();
    service->lastStream().yield("See [1] and [2].");
    service->lastStream().finish();
    settle();
    const QList<MacMessageBubbleView*> rows = chat.messageRows();
    // One row for the question and one for the answer, so back() is the answer.
    ASSERT_EQ(rows.size(), 2);
    auto* bubble = rows.back()->findChild<QLabel*>("messageBubble");
    ASSERT_NE(bubble, nullptr);
    // Emitted directly, which tests what the view does with a link without having to hit its place
    // in the text with the mouse.
    emit bubble->linkActivated("citation://2");
    ASSERT_TRUE(chat.selectedSource());
    EXPECT_EQ(chat.selectedSource()->sourceNumber, 2);
    EXPECT_TRUE(chat.sourcePanel()->isVisible());
    EXPECT_NE(chat.sourcePanel()->findChild<QLabel*>(QString(), Qt::FindChildrenRecursively), nullptr);
    bool headerShown = false;
    // Labels are searched by their text because the header has no object name to look for here.
    for (auto* label : chat.sourcePanel()->findChildren<QLabel*>())
        headerShown = headerShown || label->text() == "Source [2]";
    EXPECT_TRUE(headerShown);

    // A link naming no source, or not a citation at all, does nothing.
    emit bubble->linkActivated("citation://9");
    emit bubble->linkActivated("file:///etc/passwd");
    // The earlier choice must survive both links: an unknown number and a foreign scheme neither
    // close the panel nor change its source.
    EXPECT_EQ(chat.selectedSource()->sourceNumber, 2);

    // New Chat leaves the panel open; only its close button closes it.
    viewModel.startNewConversation();
    settle();
    EXPECT_TRUE(chat.sourcePanel()->isVisible());
    QToolButton* close = buttonNamed(*chat.sourcePanel(), "Close source");
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_FALSE(chat.sourcePanel()->isVisible());
    // Closing the panel also clears the selection, so the two cannot disagree.
    EXPECT_FALSE(chat.selectedSource());
}

// A screen reader reads the answer whole, meets each citation as a link that opens its source,
// and reads the source's passages with their texts.
TEST_F(ChatWindowTest, AScreenReaderReadsTheAnswerOpensACitationAndReadsTheSource)
{
    useLoadedModel();
    chat.resize(800, 600);
    chat.show();
    type("What is the budget?");
    chat.sendMessage();
    settle();
    service->lastStream().yield("See [1] and [2].");
    service->lastStream().finish();
    settle();
    auto* bubble = chat.messageRows().back()->findChild<QLabel*>("messageBubble");
    ASSERT_NE(bubble, nullptr);
    QAccessibleInterface* answer = QAccessible::queryAccessibleInterface(bubble);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->text(QAccessible::Name), "Answer");
    ASSERT_NE(answer->textInterface(), nullptr);
    // The marker texts are part of the answer's text, so reading it from 0 to its full length
    // misses nothing between the links.
    EXPECT_EQ(answer->textInterface()->text(0, answer->textInterface()->characterCount()), "See [1] and [2].");
    // The two citations are the only children. Parent and index are checked in both directions
    // below, since a screen reader moves through the tree both ways.
    ASSERT_EQ(answer->childCount(), 2);
    QAccessibleInterface* second = answer->child(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->role(), QAccessible::Link);
    EXPECT_EQ(second->text(QAccessible::Name), "Source 2");
    EXPECT_EQ(second->parent(), answer);
    EXPECT_EQ(answer->indexOfChild(second), 1);
    // Both rectangles are in screen coordinates. An empty or misplaced one would leave the link
    // out of reach for anyone who points at it.
    EXPECT_TRUE(answer->rect().contains(second->rect())) << "the link has no place in the answer";
    ASSERT_NE(second->actionInterface(), nullptr);
    // Presses the link through the accessibility interface alone, with no mouse or key event.
    second->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    ASSERT_TRUE(chat.selectedSource());
    EXPECT_EQ(chat.selectedSource()->sourceNumber, 2);
    EXPECT_EQ(second->text(QAccessible::Description), chat.selectedSource()->parentInfo);

    // The panel's passages: each heard with its text and described by its caption, which alone
    // is named by it.
    std::map<QString, QString> passages;
    QStringList names;
    // Collects the names of all visible static texts, and for those that offer a text interface
    // stores the text under the description. A passage can then be looked up by its caption.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            // An invisible child is skipped together with everything below it, as a screen reader
            // would do.
            if (child == nullptr || child->state().invisible)
                continue;
            if (child->role() == QAccessible::StaticText) {
                names.append(child->text(QAccessible::Name));
                if (QAccessibleTextInterface* text = child->textInterface())
                    passages[child->text(QAccessible::Description)] = text->text(0, text->characterCount());
            }
            walk(child);
        }
    };
    walk(QAccessible::queryAccessibleInterface(chat.sourcePanel()));
    EXPECT_EQ(passages["Excerpt"], chat.selectedSource()->snippet);
    EXPECT_EQ(passages["Full Text"], chat.selectedSource()->fullText);
    // Exactly one name: the caption itself. If the passage took the caption as its name, the count
    // would be 2 and its text would not be read out.
    EXPECT_EQ(names.count("Excerpt"), 1);
    EXPECT_EQ(names.count("Full Text"), 1);
    EXPECT_TRUE(names.contains(chat.selectedSource()->snippet));
}

// A keyboard user reaches each citation of an answer in turn and opens its source with Return
// or Enter, as a click on it would.
TEST_F(ChatWindowTest, CitationLinksAreReachedAndOpenedFromTheKeyboard)
{
    useLoadedModel();
    chat.resize(700, 600);
    chat.show();
    // Keyboard focus needs an active window; without one hasFocus() would stay false and the loop
    // below would run out.
    QApplication::setActiveWindow(&chat);
    type("What is the budget?");
    chat.sendMessage();
    settle();
    service->lastStream().yield("See [1] and [2].");
    service->lastStream().finish();
    settle();
    auto* bubble = chat.messageRows().back()->findChild<QLabel*>("messageBubble");
    ASSERT_NE(bubble, nullptr);

    // The steps build on each other: Tab goes to source 1, Tab again to source 2, and Shift+Tab
    // back to source 1. Their order matters.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int source;
    } steps[] = {{Qt::Key_Tab, Qt::NoModifier, 1}, {Qt::Key_Tab, Qt::NoModifier, 2},
                 {Qt::Key_Backtab, Qt::ShiftModifier, 1}};
    // Tabbing into the answer from the control before it.
    chat.inputField()->setFocus(Qt::OtherFocusReason);
    // Tabs until focus reaches the answer, whatever controls lie between. 40 presses are the
    // limit, so an answer that cannot be reached fails instead of looping for ever.
    for (int presses = 0; !bubble->hasFocus() && presses < 40; ++presses)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(bubble->hasFocus()) << "the answer is not on the Tab path";
    for (const auto& step : steps) {
        SCOPED_TRACE(step.source);
        QTest::keyClick(bubble, step.key, step.modifiers);
        ASSERT_TRUE(bubble->hasFocus()) << "Tab left the answer before its last citation";
        // Closed before each key, so that a selection found afterwards must come from that key and
        // not from the one before. The current citation has to survive the closing, because Enter
        // is tried on it right after.
        chat.closeSource();
        QTest::keyClick(bubble, Qt::Key_Return);
        ASSERT_TRUE(chat.selectedSource());
        EXPECT_EQ(chat.selectedSource()->sourceNumber, step.source);
        chat.closeSource();
        QTest::keyClick(bubble, Qt::Key_Enter, Qt::KeypadModifier);
        ASSERT_TRUE(chat.selectedSource());
        EXPECT_EQ(chat.selectedSource()->sourceNumber, step.source);
    }
}

TEST_F(ChatWindowTest, PanelCopiesTheFullTextAndOpensTheNote)
{
    CitationSourcePanel panel;
    CitationSource source{"S", 12, ParentType::note, "note-42", "Note: Plan", 0, 5, "short", "The whole passage.",
                          {"two words"}, 0.3};
    panel.setSource(source);
    // Puts known text on the clipboard, so a copy that does nothing cannot pass thanks to text
    // left by another test.
    QApplication::clipboard()->setText("something else");
    // The excerpt and the full text differ in this source, which shows that the full text is the
    // one copied.
    panel.copyFullText();
    EXPECT_EQ(QApplication::clipboard()->text(), "The whole passage.");

    QStringList opened;
    // The panel does not open the note itself; it posts the note's id and whoever listens opens
    // it. The handler writes to a local list, so it must not be called after this test ends.
    NotificationCenter::shared().addObserver(NotificationName::openNote, &panel,
                                             [&](const QVariant& payload) { opened.append(payload.toString()); });
    auto* open = panel.findChild<QPushButton*>();
    ASSERT_NE(open, nullptr);
    open->click();
    EXPECT_EQ(opened, QStringList{"note-42"});

    source.parentType = ParentType::transcript;
    panel.setSource(source);
    // isVisible() is false for any child of a hidden window, so the check on the button means
    // something only once the panel is shown.
    panel.show();
    EXPECT_FALSE(open->isVisible());
}

TEST_F(ChatWindowTest, MessagesAreTextNeverMarkUp)
{
    const ChatMessage message{"m", MessageRole::assistant, "<b>x</b> & <img src=\"file:///etc/passwd\"> [1]",
                              std::nullopt, QDateTime::currentDateTime()};
    QTextDocument document;
    // Turns the bubble's HTML back into plain text. It matches the content only if the tags and
    // the ampersand were escaped; a live <b> or <img> would be missing from the result.
    document.setHtml(MacMessageBubbleView::bubbleHtml(message, Qt::blue));
    EXPECT_EQ(document.toPlainText(), message.content);
    EXPECT_TRUE(document.allFormats().size() > 0);

    MacMessageBubbleView row(message);
    QApplication::clipboard()->setText("old");
    // Copying gives the message as written, not its HTML form.
    row.copyMessage();
    EXPECT_EQ(QApplication::clipboard()->text(), message.content);
}

TEST_F(ChatWindowTest, BubblesAndTheFieldFollowASwitchBetweenLightAndDark)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Three widgets of their own, not parts of the chat view, so each can have a fixed size and be
    // pictured alone.
    MacMessageBubbleView answer(ChatMessage{"a", MessageRole::assistant, "An answer", std::nullopt, now});
    MacMessageBubbleView question(ChatMessage{"q", MessageRole::user, "A question", std::nullopt, now});
    ChatInputField field;
    for (QWidget* widget : {static_cast<QWidget*>(&answer), static_cast<QWidget*>(&question), static_cast<QWidget*>(&field)}) {
        widget->resize(500, widget->sizeHint().height());
        widget->show();
    }
    QApplication::processEvents();
    // What a bubble shows inside its rounded frame.
    const auto fill = [](MacMessageBubbleView& row) {
        auto* bubble = row.findChild<QLabel*>(QStringLiteral("messageBubble"));
        // The widget is drawn afresh for each call, so the colour is the one in force at that
        // moment. The pixel lies 4 from the left edge at half height, past the frame and before
        // the text.
        const QImage picture = bubble->grab().toImage();
        return picture.pixelColor(4, picture.height() / 2).rgb();
    };
    // The field: a faint tint of Mid over the window's colour, above its text and inside its corners.
    const auto fieldFill = [&field] {
        const QImage picture = field.grab().toImage();
        return picture.pixelColor(picture.width() / 2, 3);
    };
    const auto tinted = [](const QPalette& palette) {
        const QColor mid = palette.color(QPalette::Mid);
        const QColor window = palette.color(QPalette::Window);
        // 12 parts in 100 of Mid over 88 of Window. With Mid at 0.5 and Window at 1.0 a channel
        // comes to 0.06 + 0.88 = 0.94.
        return QColor::fromRgbF(0.12f * mid.redF() + 0.88f * window.redF(), 0.12f * mid.greenF() + 0.88f * window.greenF(),
                                0.12f * mid.blueF() + 0.88f * window.blueF());
    };
    // One step per channel is allowed, because blending may round differently from the sum above.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 && std::abs(a.blue() - b.blue()) <= 1;
    };
    const QPalette light = QApplication::palette();
    EXPECT_EQ(fill(answer), light.color(QPalette::Base).rgb());
    EXPECT_EQ(fill(question), light.color(QPalette::Highlight).rgb());
    EXPECT_TRUE(near(fieldFill(), tinted(light))) << fieldFill().name().toStdString();
    {
        const QPalette dark = test::AppPaletteSwitch::dark();
        // The dark palette holds for this block only; the destructor brings the former one back at
        // the closing brace.
        const test::AppPaletteSwitch switched(dark);
        EXPECT_EQ(fill(answer), dark.color(QPalette::Base).rgb());
        EXPECT_EQ(fill(question), dark.color(QPalette::Highlight).rgb());
        EXPECT_TRUE(near(fieldFill(), tinted(dark))) << fieldFill().name().toStdString();
    }
    // The same widgets once more: a colour fixed at construction would fail in the dark block, and
    // one changed only once would fail here.
    EXPECT_EQ(fill(answer), light.color(QPalette::Base).rgb());
    EXPECT_TRUE(near(fieldFill(), tinted(light))) << fieldFill().name().toStdString();
}

TEST_F(ChatWindowTest, AMessagesMenuGoesWithItsRow)
{
    const ChatMessage message{"m", MessageRole::assistant, "An answer", std::nullopt, QDateTime::currentDateTime()};
    auto row = std::make_unique<MacMessageBubbleView>(message);
    row->show();
    // A QPointer turns null when its widget is deleted, which lets the last check ask about the
    // menu without touching freed memory.
    QPointer<QWidget> menu;
    // The conversation rebuilds its rows (an answer streams in) while the menu is open.
    const test::ModalAnswer rebuild([&](QWidget*) {
        // Runs while the menu is open, that is, while the row's event handler has not returned
        // yet.
        menu = QApplication::activePopupWidget();
        EXPECT_NE(menu, nullptr);
        // Destroys the row under its own open menu. The handler has to come back without using the
        // row again.
        row.reset();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10), row->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(row.get(), &event);
    ASSERT_TRUE(rebuild.wait());
    EXPECT_TRUE(menu.isNull());
}

TEST_F(ChatWindowTest, AssistantSheetWalksItsStatesAndAddsItsResult)
{
    useLoadedModel();
    // Declared before the sheet that is given its address, so it outlives the sheet.
    Announcer announcer;
    QSignalSpy announced(&announcer, &Announcer::announced);
    QString added;
    NoteAssistantSheet sheet(NoteAssistantAction::summarise, "Met Sam about the launch.",
                             [&](const QString& answer, NoteAssistantAction) { added = answer; }, viewModel,
                             &announcer);
    sheet.show();
    settle();
    EXPECT_EQ(sheet.state().progressText(), QString("Reading the note…"));
    // lastStream() needs a stream to exist, so this check is fatal.
    ASSERT_FALSE(service->streams.empty());
    service->lastStream().yield("**Summary** of the talk");
    settle();
    // The asterisks were in the streamed piece but not in the state: formatting marks are removed
    // before the answer is shown, copied or added.
    EXPECT_EQ(sheet.state().answer, "Summary of the talk");
    EXPECT_EQ(sheet.state().progressText(), QString("Writing…"));
    service->lastStream().finish();
    settle();
    EXPECT_FALSE(sheet.state().isWorking);
    // Announced once, at the end and not for each piece of text. The inner front() is the signal's
    // first argument.
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced.front().front().toString(), NoteAssistantAction(NoteAssistantAction::summarise).heading() + " ready");
    sheet.copyAnswer();
    EXPECT_EQ(QApplication::clipboard()->text(), "Summary of the talk");
    EXPECT_EQ(sheet.state().copyButtonText(), "Copied");
    // Hands the answer to the callback given at construction. The sheet does not write to a note
    // itself.
    sheet.addToNote();
    EXPECT_EQ(added, "Summary of the talk");
}

TEST_F(ChatWindowTest, EscapeOnAWorkingSheetStopsAndKeepsTheAnswerSoFar)
{
    useLoadedModel();
    NoteAssistantSheet sheet(NoteAssistantAction::summarise, "Met Sam about the launch.",
                             NoteAssistantSheet::AddCallback {}, viewModel);
    sheet.show();
    settle();
    ASSERT_FALSE(service->streams.empty());
    service->lastStream().yield("The launch is");
    settle();
    // While the sheet works, Escape asks the service to stop but does not close the dialog, as
    // Escape on a QDialog normally would.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_EQ(service->stopCalls, 1);
    EXPECT_TRUE(sheet.isVisible()) << "Escape is Stop while the sheet works";
    // The stop request does not end the scripted stream, so the test ends it, and only then does
    // the sheet leave its working state. The text received before the stop is kept.
    service->lastStream().finish();
    settle();
    EXPECT_FALSE(sheet.state().isWorking);
    EXPECT_EQ(sheet.state().answer, "The launch is");
    EXPECT_TRUE(sheet.state().showsButtons());
    // Now the button reads Close, and so does Escape.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
}

TEST_F(ChatWindowTest, ClosingTheSheetWhileItWorksStopsTheRunAndDropsLatePieces)
{
    useLoadedModel();
    auto sheet = std::make_unique<NoteAssistantSheet>(NoteAssistantAction::tidy, "rough notes",
                                                      NoteAssistantSheet::AddCallback{}, viewModel);
    sheet->show();
    settle();
    ASSERT_FALSE(service->streams.empty());
    // Closes the dialog while a run is under way, which must stop that run exactly once.
    sheet->reject();
    EXPECT_EQ(service->stopCalls, 1);
    // The sheet is gone before the stream has ended. The pieces below arrive for a receiver that
    // no longer exists, and the view model still has to see the end of the run, or the chat would
    // stay busy.
    sheet.reset();
    service->lastStream().yield("late text");
    service->lastStream().finish();
    settle(); // nothing touches the closed sheet
    EXPECT_FALSE(viewModel.isGenerating());
}

// Whether a bubble shows all of its text: laid out at the bubble's own text width, no word runs
// past its edge and no line falls below its bottom.
::testing::AssertionResult showsWholeText(const QLabel& bubble)
{
    QTextDocument layout;
    layout.setDefaultFont(bubble.font());
    // A QTextDocument has a margin of its own by default. Left in, it would make the text narrower
    // and higher than the room measured here.
    layout.setDocumentMargin(0);
    layout.setHtml(bubble.text());
    const QRect text = bubble.contentsRect();
    layout.setTextWidth(text.width());
    // idealWidth() exceeds the given width only when something could not be wrapped. Half a pixel
    // is allowed, because the layout counts in fractions and the widget in whole pixels.
    if (layout.idealWidth() > text.width() + 0.5)
        return ::testing::AssertionFailure() << "a word " << layout.idealWidth() << " wide is cut at " << text.width();
    if (layout.size().height() > text.height() + 0.5)
        return ::testing::AssertionFailure() << "lines " << layout.size().height() << " high are cut at " << text.height();
    return ::testing::AssertionSuccess();
}

// The source panel opened in the AI Chat window stands whole beside the conversation, which keeps
// its own smallest width: the window grows to hold both rather than squeezing the answer.
TEST_F(ChatWindowTest, TheSourcePanelStandsWholeBesideTheConversationInTheChatWindow)
{
    useLoadedModel();
    MacChatWindowView window(viewModel, &downloads, nullptr);
    // Includes sizes that cannot hold the conversation and the panel side by side. There the
    // window has to come out larger than asked, which the checks below measure on the window
    // itself.
    const QSize sizes[] = {MacChatWindowView::defaultWindowSize, MacChatWindowView::minimumWindowSize, {550, 550},
                           {500, 419}, {701, 700}, {1200, 800}};
    window.resize(MacChatWindowView::defaultWindowSize);
    window.show();
    settle();
    MacChatView& view = *window.chatView();
    CitationSource source{"S", 1, ParentType::note, "note-1", "Note: Launch budget review for the second quarter", 0,
                          5, "Passage number 1 about the launch budget.", "Passage number 1 about the launch budget.",
                          {"finance", "planning"}, 0.3};
    view.inputField()->setPlainText("When does the plumber come?");
    view.sendMessage();
    settle();
    // Long enough to need several lines at the narrow sizes, with the citation at the very end,
    // where a cut line would lose it.
    service->lastStream().yield("The plumber comes on Friday morning to fix the boiler in the basement; the "
                                "caretaker lets him in and he takes the key from the neighbour at number four [1].");
    service->lastStream().finish();
    settle();
    ASSERT_EQ(view.messageRows().size(), 2);
    auto* bubble = view.messageRows().back()->findChild<QLabel*>("messageBubble");
    view.selectSource(source);
    CitationSourcePanel& panel = *view.sourcePanel();
    QLabel* header = nullptr;
    for (auto* label : panel.findChildren<QLabel*>())
        if (label->text() == "Source [1]")
            header = label;
    ASSERT_NE(header, nullptr);
    QScrollArea* list = nullptr;
    for (auto* area : window.findChildren<QScrollArea*>())
        if (area->accessibleName() == "Conversation")
            list = area;
    ASSERT_NE(list, nullptr);
    // The list's parent also holds the other controls of the conversation, so its width is the one
    // that must not shrink.
    QWidget* conversation = list->parentWidget();
    ChatInputField& input = *view.inputField();

    for (const QSize size : sizes) {
        window.resize(size);
        settle();
        // Gives both the size asked for and the size reached, since the window may refuse the
        // smaller ones.
        SCOPED_TRACE(QStringLiteral("asked %1 x %2, shown %3 x %4")
                         .arg(size.width()).arg(size.height()).arg(window.width()).arg(window.height()).toStdString());
        EXPECT_GE(window.width(), MacChatView::conversationMinimumWidth + CitationSourcePanel::panelWidth)
            << "the window is narrower than the conversation and the panel";
        EXPECT_GE(window.height(), MacChatWindowView::minimumWindowSize.height());
        // Positions are mapped to the window so that both areas can be compared in one coordinate
        // system.
        const QRect panelArea(panel.mapTo(&window, QPoint(0, 0)), panel.size());
        const QRect conversationArea(conversation->mapTo(&window, QPoint(0, 0)), conversation->size());
        EXPECT_EQ(panel.width(), CitationSourcePanel::panelWidth);
        EXPECT_TRUE(window.rect().contains(panelArea)) << "the panel runs out of the window";
        EXPECT_LE(conversationArea.right(), panelArea.left()) << "the conversation covers the panel";
        EXPECT_GE(conversation->width(), MacChatView::conversationMinimumWidth) << "the conversation is squeezed";
        // Its header is read whole.
        const QRect headerArea(header->mapTo(&panel, QPoint(0, 0)), header->size());
        EXPECT_TRUE(panel.rect().contains(headerArea));
        // A label narrower than its size hint cuts its text without any sign, so the width is
        // compared and not only the position.
        EXPECT_GE(header->width(), header->sizeHint().width()) << "\"Source [1]\" is cut";
        EXPECT_GE(conversation->width(), conversation->minimumSizeHint().width()) << "the conversation's own controls are cut";
        // The answer wraps within the list and shows all its words.
        const QRect bubbleArea(bubble->mapTo(list->viewport(), QPoint(0, 0)), bubble->size());
        // QRect::right() is the last pixel inside, left + width - 1, so the limit is the
        // viewport's width less 1.
        EXPECT_LE(bubbleArea.right(), list->viewport()->width() - 1) << "the answer runs out of the list";
        EXPECT_TRUE(showsWholeText(*bubble));
        // The field lies in the window and shows its whole placeholder on one line.
        const QRect inputArea(input.mapTo(&window, QPoint(0, 0)), input.size());
        EXPECT_TRUE(window.rect().contains(inputArea)) << "the question field runs out of the window";
        // The document's margin is taken from both sides of the line, so it counts twice.
        const int placeholder = input.fontMetrics().horizontalAdvance(input.placeholderText())
            + 2 * static_cast<int>(input.document()->documentMargin());
        EXPECT_LE(placeholder, input.viewport()->width()) << "the placeholder is cut or wraps";
        // PELLORA_CHAT_PNG_DIR=<folder> writes the window at each size, to look at.
        if (const QByteArray dir = qgetenv("PELLORA_CHAT_PNG_DIR"); !dir.isEmpty())
            window.grab().save(QDir(QString::fromLocal8Bit(dir))
                                   .filePath(QStringLiteral("chat-source-%1x%2.png").arg(window.width()).arg(window.height())));
    }

    // Closed, the conversation has its whole width back, and the window may be narrow again.
    view.closeSource();
    settle();
    // With the panel closed the window's minimum has to drop again; if it kept the wider one, the
    // resize below could not take full effect.
    EXPECT_EQ(window.minimumSizeHint(), MacChatWindowView::minimumWindowSize);
    window.resize(MacChatWindowView::defaultWindowSize);
    settle();
    EXPECT_EQ(conversation->width(), view.width());
}

// A bubble at any width the conversation can give it wraps all of its text: a long address
// breaks where it must, ordinary words stay whole, and a copy of it is the text as written.
TEST_F(ChatWindowTest, ABubbleWrapsItsWholeTextAtEveryWidth)
{
    // Has no spaces at all, so ordinary word wrapping cannot bring it under a narrow width.
    const QString address = "https://example.com/plumbing/boilers/basement/the-key-from-the-neighbour-at-number-four";
    const ChatMessage answer{"a", MessageRole::assistant,
                             "The plumber comes on Friday morning; the directions are at " + address
                                 + " and the key is with the neighbour [1].",
                             std::nullopt, QDateTime::currentDateTime()};
    MacMessageBubbleView row(answer);
    row.show();
    auto* bubble = row.findChild<QLabel*>("messageBubble");
    ASSERT_NE(bubble, nullptr);
    // Runs from a little under the conversation's smallest width to far wider than the text needs.
    for (const int width : {MacChatView::conversationMinimumWidth - 40, 480, 640, 900, 1400}) {
        SCOPED_TRACE(width);
        row.setAvailableWidth(width);
        row.resize(width, row.heightForWidth(width));
        settle();
        // The height is asked for and set a second time after the first layout, so the checks look
        // at a row whose width and height agree.
        row.resize(width, row.heightForWidth(width));
        settle();
        EXPECT_LE(bubble->geometry().right(), width - 1) << "the bubble runs out of its row";
        EXPECT_TRUE(showsWholeText(*bubble));
    }
    // Words are broken only when wider than a line can be.
    const auto tooWide = [](QStringView word) { return word.size() > 20; };
    EXPECT_EQ(MacMessageBubbleView::withBreaksInLongWords("a plumber comes", tooWide), "a plumber comes");
    const QString broken = MacMessageBubbleView::withBreaksInLongWords("at " + address + " now", tooWide);
    // A zero-width space follows the characters of the long word, so a line may break at any of
    // them, while "at" before it has none.
    EXPECT_TRUE(broken.startsWith("at h\u200Bt\u200Bt\u200Bp"));
    // Taking the break characters out must give the input back, which shows that nothing else was
    // added or lost.
    EXPECT_EQ(QString(broken).remove(MacMessageBubbleView::zeroWidthSpace), "at " + address + " now");

    // Copied from the bubble, the address is as written.
    bubble->setFocus();
    QTest::keyClick(bubble, Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(bubble->hasSelectedText());
    // Emptied first, so the address found afterwards can only come from the key press. The shown
    // text holds invisible break characters, and contains() would fail if they were copied along.
    QApplication::clipboard()->clear();
    QTest::keyClick(bubble, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(QApplication::clipboard()->text().contains(address)) << QApplication::clipboard()->text().toStdString();
}

TEST(ChatWindowView, HasTheWindowSizes)
{
    test::TemporaryFolder folder;
    // Neither a retrieval nor a download service is given: the window must be buildable without
    // them.
    ChatViewModel viewModel(ChatHistoryStore(folder.filePath("h.json")), nullptr);
    MacChatWindowView window(viewModel, nullptr, nullptr);
    EXPECT_EQ(window.minimumSizeHint(), QSize(500, 400));
    // Without a panel the second argument does not count. With one the minimum grows, which is how
    // the window is kept wide enough for both.
    EXPECT_EQ(MacChatView::minimumWidthFor(false, 6), 500);
    EXPECT_EQ(MacChatView::minimumWidthFor(true, 6), 706);
}

} // namespace
} // namespace pellora

namespace pellora {
namespace {

// Counts the paint events each widget gets, and the area they cover.
class PaintCounter : public QObject {
public:
    struct Painted {
        int events = 0;
        qint64 pixels = 0;
    };
    // A filter on the application object sees the events of all widgets on this thread before they
    // do, so the chat needs no hooks for counting.
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    std::map<QObject*, Painted> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const QRect rect = static_cast<QPaintEvent*>(event)->rect();
            // operator[] makes a zeroed entry for a widget seen for the first time.
            auto& entry = painted[watched];
            ++entry.events;
            // Counts the bounding rectangle of each paint, widened to 64 bits before multiplying.
            // The total divided by the events is the average area.
            entry.pixels += qint64(rect.width()) * rect.height();
        }
        // Returning false passes the event on; true would swallow it and nothing would be drawn.
        return false;
    }
};

TEST_F(ChatWindowTest, TheCaretBlinkRepaintsOnlyTheCaret)
{
    // The setting holds for the whole application, so it is put back at the end. At 100 ms per
    // blink, the 600 ms counted below cover about six.
    QApplication::setCursorFlashTime(100);
    chat.resize(700, 500);
    chat.show();
    chat.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chat));
    chat.inputField()->setFocus();
    // Lets the paints caused by showing and focusing the window pass before counting starts, as
    // those rightly cover whole widgets.
    QTest::qWait(300);
    PaintCounter counter;
    QTest::qWait(600);
    QWidget* field = chat.inputField();
    QWidget* viewport = chat.inputField()->viewport();
    int fieldPaints = 0;
    for (const auto& [object, painted] : counter.painted) {
        auto* widget = qobject_cast<QWidget*>(object);
        ASSERT_NE(widget, nullptr);
        if (widget == viewport || widget == field) {
            fieldPaints += painted.events;
            // The caret's own rectangle, not the field.
            EXPECT_LT(painted.pixels / painted.events, qint64(viewport->width()) * viewport->height() / 4);
            continue;
        }
        ADD_FAILURE() << "the caret blink repainted " << widget->metaObject()->className() << " "
                      << widget->objectName().toStdString() << " " << painted.events << " times";
    }
    // Without this the test would pass if the caret never blinked, for instance because the field
    // had no focus.
    EXPECT_GT(fieldPaints, 0);
    QApplication::setCursorFlashTime(1000);
}

} // namespace
} // namespace pellora
