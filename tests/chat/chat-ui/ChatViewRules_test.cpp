/*
 * Checks the rules behind the chat window without building a widget. Answer text is split into
 * plain and linked runs, a link is resolved to a source of its message, and pure functions decide
 * the banner, the status row and what Send and Return do. The history menu is built from a list of
 * saved chats, and the note assistant sheet's state is walked from its first text to its end
 * states. Most tests are tables of inputs with the expected outcome.
 */
#include "chat/ChatHistoryMenuModel.h"
#include "chat/ChatViewState.h"
#include "chat/CitationText.h"
#include "chat/NoteAssistantSheetState.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

// Builds a source whose id and number agree, S2 with 2 for example. The other fields are fillers
// that these tests do not look at.
CitationSource source(qint64 number, const QString& title = "Note: Plan")
{
    return CitationSource{QString("S%1").arg(number), number, ParentType::note, "note-id", title, 0, 10,
                          "snippet", "full text", {}, 0.5};
}

// An absent list and an empty list of sources are different inputs, so both can be passed.
ChatMessage answer(const QString& content, std::optional<QList<CitationSource>> sources)
{
    return ChatMessage{"A", MessageRole::assistant, content, std::move(sources), QDateTime()};
}

TEST(CitationText, MarkersBecomeLinkedRunsAndTheRestStaysPlain)
{
    using Runs = QList<CitationRun>;
    const struct {
        const char* content;
        // Runs joined together give the content back. Neighbouring markers have no empty run
        // between them, and brackets without plain digits inside stay in the surrounding text. The
        // digits are copied into the link as written, so [007] keeps its zeros.
        Runs expected;
    } cases[] = {
        {"", {}},
        {"No markers **here**", {{"No markers **here**", false, std::nullopt}}},
        {"See [1] and [2].",
         {{"See ", false, std::nullopt},
          {"[1]", true, QString("citation://1")},
          {" and ", false, std::nullopt},
          {"[2]", true, QString("citation://2")},
          {".", false, std::nullopt}}},
        {"[1][2]", {{"[1]", true, QString("citation://1")}, {"[2]", true, QString("citation://2")}}},
        {"[007] kept", {{"[007]", true, QString("citation://007")}, {" kept", false, std::nullopt}}},
        {"[] [a] [ 1]", {{"[] [a] [ 1]", false, std::nullopt}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(citationText(c.content), c.expected) << c.content;
}

TEST(CitationText, LinksNameASourceOfTheMessageByTheirRawText)
{
    // The sources are 1, 2 and 7, with a gap, so looking up by position in the list would give a
    // wrong answer: 7 is the third entry.
    const ChatMessage message = answer("[1] [2]", QList<CitationSource>{source(1), source(2), source(7)});
    const struct {
        const char* link;
        // The link's number is read as an integer and then looked up: 007 becomes 7 and +1 becomes
        // 1, while 1x is no number at all. No value means the link must be ignored.
        std::optional<qint64> expectedNumber;
    } cases[] = {
        {"citation://2", 2},
        {"citation://007", 7},
        {"citation://+1", 1},
        {"citation://2/extra", 2},
        {"citation://3", std::nullopt},                    // no such source
        {"citation://", std::nullopt},                     // no host
        {"Citation://2", std::nullopt},                    // the scheme is compared exactly
        {"citation:2", std::nullopt},
        {"citation://99999999999999999999", std::nullopt}, // beyond 64 bits
        {"citation://1x", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"https://example.com/2", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = citationSourceForLink(c.link, message);
        // Fatal on a mismatch, so the expected number is read only when there is one.
        ASSERT_EQ(found.has_value(), c.expectedNumber.has_value()) << c.link;
        if (found) {
            EXPECT_EQ(found->sourceNumber, *c.expectedNumber) << c.link;
        }
    }
    // User messages carry no sources: their markers are styled but name nothing.
    const ChatMessage question{"Q", MessageRole::user, "What does [3] say?", std::nullopt, QDateTime()};
    EXPECT_FALSE(citationSourceForLink("citation://3", question));
}

TEST(CitationText, SourcesControlShowsOnlyWhileTheAnswerCitesNothing)
{
    const QList<CitationSource> three{source(1), source(2), source(3)};
    EXPECT_TRUE(showsSourcesControl(answer("Plain answer", three)));
    // An answer that has no text yet but has a source shows the control too.
    EXPECT_TRUE(showsSourcesControl(answer("", QList<CitationSource>{source(1)})));
    // One marker is enough to hide the control, even with two sources left uncited.
    EXPECT_FALSE(showsSourcesControl(answer("Only [1] cited", three)));
    // With an empty or absent list there is nothing to show, whatever the text says.
    EXPECT_FALSE(showsSourcesControl(answer("Plain", QList<CitationSource>{})));
    EXPECT_FALSE(showsSourcesControl(answer("Plain", std::nullopt)));
    // Sources are given here on purpose: the role alone must keep the control off a user's
    // message.
    const ChatMessage question{"Q", MessageRole::user, "Plain", three, QDateTime()};
    EXPECT_FALSE(showsSourcesControl(question));
}

TEST(ChatViewState, BannerAndModelStatusRowFollowTheModelAndTheConversation)
{
    using Status = ChatViewModel::ModelStatus;
    using Banner = ChatViewState::StatusBanner::Kind;
    using Icon = ChatViewState::ModelStatusRow::Icon;
    // The banner is decided by status and hasMessages, the row by status and isModelReady. An
    // error reaches the banner only once there are messages, while the row reports it in both
    // cases. Without a loaded model, the row asks for a download only if no model is ready to
    // load.
    const struct {
        Status status;
        bool hasMessages;
        bool isModelReady;
        std::optional<Banner> banner;
        std::optional<Icon> rowIcon;
        QString rowText;
    } cases[] = {
        {Status::notLoaded(), false, false, std::nullopt, Icon::download,
         "Download AI model in Settings for smarter responses"},
        {Status::notLoaded(), false, true, std::nullopt, std::nullopt, ""},
        {Status::loading(), false, true, Banner::loading, Icon::progress, "Loading AI model..."},
        {Status::loading(), true, true, Banner::loading, Icon::progress, "Loading AI model..."},
        {Status::ready(), true, true, std::nullopt, Icon::ready, "AI model ready"},
        {Status::error("Not enough memory."), false, true, std::nullopt, Icon::error, "Model error: Not enough memory."},
        {Status::error("Not enough memory."), true, true, Banner::error, Icon::error, "Model error: Not enough memory."},
    };
    for (const auto& c : cases) {
        const auto banner = ChatViewState::statusBanner(c.status, c.hasMessages);
        ASSERT_EQ(banner.has_value(), c.banner.has_value());
        if (banner) {
            EXPECT_EQ(banner->kind, *c.banner);
            // The loading text is fixed; an error's banner repeats its message as it is, while the
            // row puts "Model error: " in front.
            EXPECT_EQ(banner->text, c.banner == Banner::loading ? QString("Loading AI model...") : c.status.message);
        }
        const auto row = ChatViewState::modelStatusRow(c.status, c.isModelReady);
        ASSERT_EQ(row.has_value(), c.rowIcon.has_value());
        if (row) {
            EXPECT_EQ(row->icon, *c.rowIcon);
            EXPECT_EQ(row->text, c.rowText);
        }
    }
}

TEST(ChatViewState, SendAndReturnRules)
{
    const struct {
        const char* typed;
        // Being enabled and sending are separate: Send is enabled for any text that is not empty,
        // blanks included, but text of only spaces and tabs is not handed on.
        bool sendEnabled;
        bool sends; // pressing Send hands the text on
    } cases[] = {
        {"", false, false},
        {"   ", true, false},
        {" \t ", true, false},
        {"\n\n", true, true}, // the view model drops it: only spaces and tabs stay in the field
        {" hi ", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChatViewState::isSendEnabled(c.typed), c.sendEnabled) << c.typed;
        const auto question = ChatViewState::questionToSend(c.typed);
        EXPECT_EQ(question.has_value(), c.sends) << c.typed;
        if (question) {
            EXPECT_EQ(*question, QString(c.typed)); // as typed, untrimmed
        }
    }
    EXPECT_TRUE(ChatViewState::returnSends("hi", false));
    // The second argument holds Return back even when there is text to send.
    EXPECT_FALSE(ChatViewState::returnSends("hi", true));
    EXPECT_FALSE(ChatViewState::returnSends("", false));
    EXPECT_EQ(ChatViewState::suggestions(),
              (QStringList{"What are my tasks?", "Summarize my meetings", "What did I write this week?"}));
}

TEST(ChatHistoryMenuModel, ListsTheTwentyNewestOtherConversations)
{
    QList<ChatConversation> saved;
    // 26 chats are more than the menu holds even without the current one. The dates are all null,
    // so the order expected below is that of the saved list.
    for (int i = 0; i < 26; ++i)
        saved.append(ChatConversation{QString("C%1").arg(i), QString("Chat %1").arg(i), QDateTime(), {}});
    const QList<ChatMessage> onScreen{ChatMessage{"m", MessageRole::user, "Hi", std::nullopt, QDateTime()}};

    // C3 is on screen and left out before the limit is applied: C0 to C2 and C4 to C20 make 3 + 17
    // = 20. Limited first, the menu would end at C19 with 19 entries.
    const ChatHistoryMenuModel withCurrent = ChatHistoryMenuModel::build(onScreen, saved, "C3");
    ASSERT_EQ(withCurrent.earlierChats.size(), 20);
    EXPECT_EQ(withCurrent.earlierChats.front().id, "C0");
    EXPECT_EQ(withCurrent.earlierChats[3].id, "C4");
    EXPECT_EQ(withCurrent.earlierChats.back().id, "C20");
    EXPECT_TRUE(withCurrent.newChatEnabled);
    EXPECT_TRUE(withCurrent.deleteEnabled);

    // With no messages on screen there is nothing to leave or delete, so both commands are off. Of
    // C0 and C1 only C1 is listed, since C0 is the current id.
    const ChatHistoryMenuModel empty = ChatHistoryMenuModel::build({}, saved.mid(0, 2), "C0");
    EXPECT_FALSE(empty.newChatEnabled);
    EXPECT_FALSE(empty.deleteEnabled);
    ASSERT_EQ(empty.earlierChats.size(), 1);

    EXPECT_TRUE(ChatHistoryMenuModel::build(onScreen, saved.mid(0, 1), "C0").earlierChats.isEmpty());
}

TEST(NoteAssistantSheetState, WalksFromReadingToItsEndStates)
{
    const NoteAssistantAction action = NoteAssistantAction::summarise;
    NoteAssistantSheetState answered;
    EXPECT_EQ(answered.toolbarButtonText(), "Stop");
    EXPECT_EQ(answered.progressText(), QString("Reading the note…"));
    // Each piece is the whole answer so far and replaces the one before; appended, the two calls
    // would give "HalfHalf an answer".
    answered.receive("Half");
    answered.receive("Half an answer");
    EXPECT_EQ(answered.answer, "Half an answer");
    EXPECT_EQ(answered.progressText(), QString("Writing…"));
    EXPECT_FALSE(answered.showsButtons());
    // finish returns the words to announce, and it also ends the working state that the next lines
    // check.
    EXPECT_EQ(answered.finish(NoteAssistantOutcome::finished(), action), action.heading() + " ready");
    EXPECT_EQ(answered.toolbarButtonText(), "Close");
    EXPECT_FALSE(answered.progressText());
    EXPECT_TRUE(answered.showsButtons());
    answered.didCopy = true;
    EXPECT_EQ(answered.copyButtonText(), "Copied");

    // Finished before a word arrived: it is announced and is no problem, but without an answer
    // there is nothing to copy or add, so the buttons stay away.
    NoteAssistantSheetState stoppedEarly;
    EXPECT_TRUE(stoppedEarly.finish(NoteAssistantOutcome::finished(), action));
    EXPECT_FALSE(stoppedEarly.showsButtons());
    EXPECT_FALSE(stoppedEarly.problem);

    // Outcomes that give no answer. finish returns nothing to announce and puts the reason in
    // problem instead; a failure's own text is shown unchanged.
    const struct {
        NoteAssistantOutcome outcome;
        QString problem;
    } refusals[] = {
        {NoteAssistantOutcome::modelUnavailable(),
         "Download the AI model in Settings to use this. It runs on this device, so your notes never leave it."},
        {NoteAssistantOutcome::busy(), "The assistant is busy answering in Chat. Try again in a moment."},
        {NoteAssistantOutcome::failed("The AI model couldn't be loaded."), "The AI model couldn't be loaded."},
    };
    for (const auto& c : refusals) {
        // A fresh state for each row, so one refusal cannot leave its text behind for the next.
        NoteAssistantSheetState state;
        EXPECT_FALSE(state.finish(c.outcome, action));
        EXPECT_EQ(state.problem, c.problem);
        EXPECT_EQ(state.toolbarButtonText(), "Close");
        EXPECT_FALSE(state.showsButtons());
    }
}

} // namespace
} // namespace pellora
