/*
 * Drives ChatViewModel through questions, stops, chat switches, model loads and note actions, with
 * a retrieval and a model service that the tests control. A question is ranked by ListedRetrieval
 * first; it then goes to the scripted service, whose stream the test feeds piece by piece, or gets
 * an answer quoted from a hit when no model is loaded. Results are checked in the view model's
 * state and in the history file, which lives in a temporary folder. Futures and stream pieces are
 * delivered by the Qt event loop, so a test yields, finishes or releases something, calls
 * settle(), and then checks. Time comes from a clock that stands still until a test moves it, so
 * saved times can be compared exactly.
 */
#include "chat/ChatViewModel.h"

#include "chat/ChatRecordJson.h"
#include "llm/ModelDownloadService.h"
#include "support/TestEnvironment.h"
#include "chat/ScriptedChatModelService.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace pellora {
namespace {

using test::ScriptedChatModelService;

// Expected as the answer when a stream ends with nothing but white space and nobody stopped it.
// Tests of stopped or abandoned questions check that it does not appear.
const QString failureAnswer = "I couldn't generate a response. Please try rephrasing your question.";

// Retrieval that hands back what the test put in, and remembers what it was asked.
class ListedRetrieval : public NoteRetrieval {
public:
    // Ignores the limit when returning and hands back all the hits, so a test that sets seven and
    // sees five sources is seeing the view model's own cap.
    QList<SearchResult> rankedRetrieval(const QString& query, const std::vector<Note*>&, qsizetype limit) override
    {
        queries.append(query);
        limits.append(limit);
        return hits;
    }

    // While `holdRanking` is set, each ranking stays unfinished until releaseRanking(), as the
    // store's does while a worker scores.
    QFuture<QList<SearchResult>> rankOnWorker(const QString& query, const std::vector<Note*>& notes,
                                              qsizetype limit) override
    {
        // Nothing is recorded on this path: the base class gets its hits through
        // rankedRetrieval(), which records the query itself. Recording here as well would list
        // each question twice.
        if (!holdRanking)
            return NoteRetrieval::rankOnWorker(query, notes, limit);
        queries.append(query);
        limits.append(limit);
        // The promise has to outlive this call: a QPromise destroyed before it finishes cancels
        // its future, and the view model would see a cancelled ranking instead of a slow one.
        held.push_back(std::make_shared<QPromise<QList<SearchResult>>>());
        held.back()->start();
        return held.back()->future();
    }

    // Finishes the oldest held ranking with the hits.
    void releaseRanking()
    {
        // ASSERT_FALSE leaves this method but not the calling test, which runs on after the
        // failure is recorded.
        ASSERT_FALSE(held.empty()) << "no ranking is held";
        // The hits are read now, not when the question was asked, so a test may change them while
        // a ranking is held. The result has to go in before finish(), since a finished future
        // takes no more results.
        held.front()->addResult(hits);
        held.front()->finish();
        // Held rankings are released in the order they were asked, so with two questions waiting
        // the first call answers the first one.
        held.erase(held.begin());
    }

    // The same list answers every query; the query text has no influence on what comes back.
    QList<SearchResult> hits;
    QStringList queries;
    // One entry per recorded ranking, at the same index as its query.
    QList<qsizetype> limits;
    // Belongs to the retrieval, not to the view model, so it stays set when a test calls
    // makeViewModel() again.
    bool holdRanking = false;
    std::vector<std::shared_ptr<QPromise<QList<SearchResult>>>> held;
};

// Builds a hit whose fields all follow from n, so a test can tell where a value came from. For n =
// 2: note "note-2", title "Title 2", characters 20 to 29, score 0.8 and tag "tag2". Scores fall as
// n grows, so hits listed by rising n are in ranking order. Passing no title gives the default
// one; a hit without any title needs noteTitle.reset() afterwards.
SearchResult hit(int n, const QString& text, std::optional<QString> title = std::nullopt)
{
    return SearchResult{QStringLiteral("chunk-%1").arg(n),
                        QStringLiteral("chunk-%1").arg(n),
                        QStringLiteral("note-%1").arg(n),
                        title ? title : std::optional<QString>(QStringLiteral("Title %1").arg(n)),
                        text,
                        n * 10,
                        n * 10 + 9,
                        1.0 - n * 0.1,
                        {QStringLiteral("tag%1").arg(n)}};
}

// Lets queued deliveries (futures, stream pieces) run; no waiting on the clock.
void settle()
{
    // Several passes, because handling one delivery can queue the next: a finished ranking leads
    // to a prompt, the prompt to a stream, and the stream to its pieces.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// Each test gets a fresh folder, fakes and view model, with no model file and no history on disk
// until the test puts them there.
class ChatViewModelTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, so the folder exists before the
    // paths built from it, and the view model is made last, in the body, when all it is given is
    // ready.
    ChatViewModelTest()
        : historyPath(folder.filePath("history/chat-history.json")),
          retrieval(std::make_shared<ListedRetrieval>()),
          service(std::make_shared<ScriptedChatModelService>()),
          downloads(ModelDownloadService::Environment{folder.filePath("Documents"), folder.filePath("Caches"), {}, 1000})
    {
        makeViewModel();
    }

    // Replaces the view model but keeps the folder, retrieval, service and clock, much as
    // restarting the app would keep the files. The new one has an empty chat and has read no
    // history until loadHistory() is called. Settings made on the old one, such as a null service,
    // are gone.
    void makeViewModel()
    {
        // The lambda reads the fixture's clock at each call, so changing `clock` in a test takes
        // effect at once without a new view model.
        viewModel = std::make_unique<ChatViewModel>(ChatHistoryStore(historyPath), retrieval, [this] { return clock; });
        viewModel->setGemmaService(service);
        viewModel->setModelDownloadService(&downloads);
    }

    // Puts a file where the download service expects the model. Its contents do not matter here,
    // because the scripted service stands in for real loading; the tests need the file's presence
    // only.
    void putModelFile()
    {
        // QFile::open() does not create missing folders, so the folder comes first.
        QDir().mkpath(folder.filePath("Documents"));
        QFile file(downloads.modelFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("GGUF");
    }

    // Sets both conditions together. The file alone would make loadModelIfNeeded() start a load,
    // and the flag alone would leave note actions reporting the model as unavailable.
    void useLoadedModel()
    {
        putModelFile();
        service->loaded = true;
    }

    // Reads the file itself rather than the view model's list, to prove what reached the disk. A
    // missing, unreadable or undecodable file gives an empty list, so tests that mean "nothing was
    // written" check that the file does not exist.
    QList<ChatConversation> savedHistory() const
    {
        QFile file(historyPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return decodeConversationList(file.readAll()).value_or(QList<ChatConversation>{});
    }

    // Writes through a separate store on the same path, so the view model under test knows nothing
    // of it until it loads the history.
    void writeHistory(const QList<ChatConversation>& conversations)
    {
        ASSERT_TRUE(ChatHistoryStore(historyPath).save(conversations));
    }

    // A finished chat of one question and one answer, with the question as its title and one time
    // for everything. Tests that open or resume it rely on its two messages when they count.
    ChatConversation savedConversation(const QString& id, const QDateTime& updatedAt, const QString& question = "Old question")
    {
        return ChatConversation{
            id,
            question,
            updatedAt,
            {ChatMessage{id + "-1", MessageRole::user, question, std::nullopt, updatedAt},
             ChatMessage{id + "-2", MessageRole::assistant, "Old answer", std::nullopt, updatedAt}}};
    }

    // Needs at least one message, since last() may not be called on an empty list. Tests that are
    // unsure of the count assert it first.
    const ChatMessage& lastMessage() const { return viewModel->messages().last(); }

    // Declared first because the history path and the download folders are built from it in the
    // constructor's initialiser list.
    test::TemporaryFolder folder;
    QString historyPath;
    // Fixed at noon UTC. Tests age a chat by subtracting from it and move it forward to see
    // whether a later save took a new time.
    QDateTime clock{QDate(2024, 5, 1), QTime(12, 0), Qt::UTC};
    std::shared_ptr<ListedRetrieval> retrieval;
    std::shared_ptr<ScriptedChatModelService> service;
    ModelDownloadService downloads;
    // Declared last so that it is destroyed first, while the download service it holds by plain
    // pointer still exists.
    std::unique_ptr<ChatViewModel> viewModel;
};

// ---- Asking with a model ----

TEST_F(ChatViewModelTest, StreamedAnswerGrowsWithMarkUpStrippedAndGetsItsSourcesAtTheEnd)
{
    useLoadedModel();
    retrieval->hits = {hit(1, "The review is on Tuesday."), hit(2, "Bring slides."), hit(3, "Room 4.")};
    // Three hits are offered but the scripted prompt claims to have used two, so the count at the
    // end shows which number the answer's sources follow.
    service->sourceCountToUse = 2;

    QFuture<void> done = viewModel->send("  When is the review?\n");
    // Checked before settle(): the question is on screen and both flags are set as soon as send()
    // returns, before any ranking or stream has been delivered.
    ASSERT_EQ(viewModel->messages().size(), 1);
    EXPECT_EQ(viewModel->messages()[0].content, "When is the review?");
    EXPECT_EQ(viewModel->messages()[0].role, MessageRole::user);
    EXPECT_TRUE(viewModel->isGenerating());
    EXPECT_TRUE(viewModel->isAwaitingResponse());
    settle();
    ASSERT_EQ(service->answerCalls.size(), 1u);
    EXPECT_EQ(service->answerCalls[0].question, "When is the review?");
    EXPECT_EQ(service->answerCalls[0].sources.size(), 3);
    EXPECT_FALSE(service->answerCalls[0].previousExchange) << "first question: no previous exchange";
    EXPECT_EQ(retrieval->queries, QStringList{"When is the review?"});
    EXPECT_EQ(retrieval->limits, QList<qsizetype>{5});
    ASSERT_EQ(service->streams.size(), 1u);

    // A line feed and a heading mark are text received but nothing to show. The answer message is
    // created when the cleaned text first has something in it, and until then the view still
    // counts as waiting.
    service->lastStream().yield("\n");
    service->lastStream().yield("## ");
    settle();
    EXPECT_EQ(viewModel->messages().size(), 1) << "nothing visible yet";
    EXPECT_TRUE(viewModel->isAwaitingResponse());

    // The bold mark has no partner yet, so it stays visible as typed.
    service->lastStream().yield("**Hel");
    settle();
    ASSERT_EQ(viewModel->messages().size(), 2);
    EXPECT_EQ(lastMessage().content, "**Hel");
    EXPECT_EQ(lastMessage().role, MessageRole::assistant);
    EXPECT_FALSE(viewModel->isAwaitingResponse());
    EXPECT_TRUE(viewModel->isGenerating());
    EXPECT_FALSE(lastMessage().sources) << "no sources while streaming";

    // The whole text is now "\n## **Hello** [1]", which cleans to "Hello [1]". This piece alone
    // has just the closing mark, so cleaning has to run over everything received so far, not piece
    // by piece.
    service->lastStream().yield("lo** [1]");
    settle();
    ASSERT_EQ(viewModel->messages().size(), 2);
    EXPECT_EQ(lastMessage().content, "Hello [1]");
    EXPECT_FALSE(lastMessage().sources);
    EXPECT_FALSE(QFileInfo::exists(historyPath)) << "saved only at the end";

    // The end of the stream is what attaches the sources, clears the generating flag, saves the
    // chat and finishes the future.
    service->lastStream().finish();
    settle();
    EXPECT_TRUE(done.isFinished());
    EXPECT_FALSE(viewModel->isGenerating());
    EXPECT_FALSE(viewModel->isAwaitingResponse());
    ASSERT_TRUE(lastMessage().sources);
    ASSERT_EQ(lastMessage().sources->size(), 2) << "as many as the prompt used";
    EXPECT_EQ(lastMessage().sources->at(0).sourceNumber, 1);
    EXPECT_EQ(lastMessage().sources->at(1).sourceNumber, 2);
    EXPECT_EQ(lastMessage().sources->at(1).parentId, "note-2");

    const QList<ChatConversation> saved = savedHistory();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].id, viewModel->conversationID());
    EXPECT_EQ(saved[0].title, "When is the review?");
    // The saved messages match the screen in full, sources included, so the save has to come after
    // the sources are attached.
    EXPECT_EQ(saved[0].messages, viewModel->messages());
    EXPECT_EQ(saved[0].updatedAt, clock);
}

TEST_F(ChatViewModelTest, HitsBecomeNumberedCleanedSources)
{
    useLoadedModel();
    // Dropping the SHARE line leaves four line feeds in a row between the two texts, and those
    // collapse to two: "Passage 1\n\nmore text". Seven hits are given so that the cap of five
    // shows.
    for (int n = 1; n <= 7; ++n)
        retrieval->hits.append(hit(n, QStringLiteral("Passage %1\nSHARE\n\n\n\nmore text").arg(n)));
    // Clears the title that hit() filled in, to reach the "Untitled" wording checked below.
    retrieval->hits[1].noteTitle.reset();

    viewModel->send("Which passages mention the plan?");
    settle();
    ASSERT_EQ(service->answerCalls.size(), 1u);
    const QList<CitationSource>& sources = service->answerCalls[0].sources;
    ASSERT_EQ(sources.size(), 5) << "at most five, numbered 1 to 5";
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sources[i].sourceNumber, i + 1);
        EXPECT_EQ(sources[i].parentType, ParentType::note);
        EXPECT_EQ(sources[i].parentId, QStringLiteral("note-%1").arg(i + 1));
        EXPECT_EQ(sources[i].startChar, (i + 1) * 10);
        EXPECT_EQ(sources[i].endChar, (i + 1) * 10 + 9);
        EXPECT_DOUBLE_EQ(sources[i].relevanceScore, 1.0 - (i + 1) * 0.1);
        EXPECT_EQ(sources[i].tags, QStringList{QStringLiteral("tag%1").arg(i + 1)});
        EXPECT_EQ(sources[i].fullText, QStringLiteral("Passage %1\n\nmore text").arg(i + 1));
        // The text is short enough that the snippet is not cut, so both fields hold the same
        // cleaned text.
        EXPECT_EQ(sources[i].snippet, sources[i].fullText);
        // A source gets an id of its own, in upper case, and does not reuse the chunk's.
        EXPECT_NE(sources[i].id, QStringLiteral("chunk-%1").arg(i + 1));
        EXPECT_EQ(sources[i].id, sources[i].id.toUpper());
    }
    EXPECT_EQ(sources[0].parentInfo, "Note: Title 1");
    EXPECT_EQ(sources[1].parentInfo, "Note: Untitled");
}

TEST_F(ChatViewModelTest, FollowUpQuestionSearchesWithThePreviousOneAndPassesThePreviousExchange)
{
    useLoadedModel();
    viewModel->send("When is the review");
    settle();
    service->lastStream().yield("Tuesday.");
    service->lastStream().finish();
    settle();

    // Three words, so it counts as a follow-up and the previous question is put in front of it for
    // the search. The model still receives the question as asked, with the earlier exchange passed
    // separately.
    viewModel->send("What about Friday?");
    settle();
    EXPECT_EQ(retrieval->queries.last(), "When is the review What about Friday?");
    ASSERT_EQ(service->answerCalls.size(), 2u);
    EXPECT_EQ(service->answerCalls[1].question, "What about Friday?") << "the question, not the search text";
    EXPECT_EQ(service->answerCalls[1].previousExchange, (ChatTurn{"When is the review", "Tuesday."}));
}

TEST_F(ChatViewModelTest, PreviousExchangeAfterAStopBeforeAnyTextPairsTheLastQuestionWithAnEarlierAnswer)
{
    useLoadedModel();
    viewModel->send("First question about budgets");
    settle();
    service->lastStream().yield("First answer.");
    service->lastStream().finish();
    settle();

    // After the stop below, the messages are question, answer, question. The last question and the
    // last answer are looked up separately, so they need not belong together, and the question
    // being asked now is not taken as the previous one.
    viewModel->send("Second question about budgets");
    settle();
    viewModel->stopGenerating();
    // Stopping does not end the scripted stream. The test has to finish it, or the run would stay
    // open.
    service->lastStream().finish();
    settle();
    ASSERT_EQ(viewModel->messages().size(), 3) << "stopped before any text: no answer message";

    viewModel->send("Third question about budgets");
    settle();
    EXPECT_EQ(service->answerCalls.back().previousExchange,
              (ChatTurn{"Second question about budgets", "First answer."}));
}

TEST_F(ChatViewModelTest, WhitespaceOnlyAnswerGivesTheApologyUnlessStopped)
{
    useLoadedModel();
    viewModel->send("Anything about the venue?");
    settle();
    service->lastStream().yield("  \n ");
    service->lastStream().finish();
    settle();
    ASSERT_EQ(viewModel->messages().size(), 2);
    EXPECT_EQ(lastMessage().content, failureAnswer);
    EXPECT_FALSE(lastMessage().sources);
    EXPECT_FALSE(viewModel->isAwaitingResponse());

    // The first round left a question and an apology, so this question is the third message, and a
    // count of three at the end means nothing was added after it.
    viewModel->send("And the catering?");
    settle();
    service->lastStream().yield(" ");
    // The blank piece is still queued when the stop arrives. The stop is what separates this case
    // from the one above: an empty answer after it is no failure and gets no apology.
    viewModel->stopGenerating();
    EXPECT_TRUE(viewModel->wasStopped());
    EXPECT_EQ(service->stopCalls, 1);
    service->lastStream().finish();
    settle();
    ASSERT_EQ(viewModel->messages().size(), 3);
    EXPECT_EQ(lastMessage().content, "And the catering?");
    EXPECT_FALSE(viewModel->isGenerating());
    EXPECT_EQ(savedHistory().first().messages.size(), 3) << "the stopped question is still saved";
}

// A stop asks the service to end, and text that still arrives before the end is kept. The finished
// answer then gets its sources just like one that was not stopped.
TEST_F(ChatViewModelTest, StopKeepsTheTextSoFarWithItsSources)
{
    useLoadedModel();
    retrieval->hits = {hit(1, "Budget is 40k.")};
    viewModel->send("What is the budget?");
    settle();
    service->lastStream().yield("The budget is");
    settle();
    viewModel->stopGenerating();
    EXPECT_TRUE(viewModel->isGenerating()) << "the stream still has to end";
    service->lastStream().yield(" 40k [1].");
    service->lastStream().finish();
    settle();
    EXPECT_EQ(lastMessage().content, "The budget is 40k [1].");
    ASSERT_TRUE(lastMessage().sources);
    EXPECT_EQ(lastMessage().sources->size(), 1);
}

TEST_F(ChatViewModelTest, StopBeforeTheStreamStartsEndsTheRunWithoutGenerating)
{
    useLoadedModel();
    // Keeps the prompt pending, which opens the gap between the question being handed to the
    // service and the stream starting. The stop falls into that gap.
    service->holdAnswers = true;
    QFuture<void> done = viewModel->send("Summarise the launch plan");
    settle();
    ASSERT_TRUE(service->pendingAnswer);
    viewModel->stopGenerating();
    EXPECT_EQ(service->stopCalls, 1);

    // The prompt comes back after the stop. The view model has to look at the stop before it asks
    // for a stream, and then close the run itself, as no stream end will do it.
    service->releaseAnswer(0);
    settle();
    EXPECT_TRUE(service->streams.empty()) << "no stream starts after a stop";
    EXPECT_TRUE(done.isFinished());
    EXPECT_FALSE(viewModel->isGenerating());
    EXPECT_FALSE(viewModel->isAwaitingResponse());
    ASSERT_EQ(viewModel->messages().size(), 1) << "no answer and no apology";
    EXPECT_EQ(savedHistory().size(), 1);
}

TEST_F(ChatViewModelTest, StopWithNothingRunningChangesNothing)
{
    useLoadedModel();
    // With no run in progress the call must not reach the service, nor mark a run as stopped that
    // did not happen.
    viewModel->stopGenerating();
    EXPECT_FALSE(viewModel->wasStopped());
    EXPECT_EQ(service->stopCalls, 0);

    // A stopped run leaves wasStopped set; a later stop without a run leaves it so.
    viewModel->send("Question one here");
    settle();
    viewModel->stopGenerating();
    service->lastStream().finish();
    settle();
    EXPECT_TRUE(viewModel->wasStopped());
    // The flag describes the last run and not this call, so it stays set, while the service's
    // count stays at one.
    viewModel->stopGenerating();
    EXPECT_TRUE(viewModel->wasStopped());
    EXPECT_EQ(service->stopCalls, 1);
}

TEST_F(ChatViewModelTest, PromptWithoutNotesGivesAnAnswerWithoutSources)
{
    useLoadedModel();
    // No hits are set, so the prompt gets an empty source list. The answer's `sources` is then
    // left unset rather than holding an empty list.
    viewModel->send("Where did I park?");
    settle();
    ASSERT_EQ(service->answerCalls.size(), 1u);
    EXPECT_TRUE(service->answerCalls[0].sources.isEmpty());
    service->lastStream().yield("Your notes don't say.");
    service->lastStream().finish();
    settle();
    EXPECT_EQ(lastMessage().content, "Your notes don't say.");
    EXPECT_FALSE(lastMessage().sources);
}

TEST_F(ChatViewModelTest, BlankQuestionChangesNothing)
{
    useLoadedModel();
    // Set up before send(), so that a signal sent directly from within it would be counted.
    QSignalSpy messagesChanged(viewModel.get(), &ChatViewModel::messagesChanged);
    QFuture<void> done = viewModel->send(" \n\t ");
    EXPECT_TRUE(done.isFinished());
    EXPECT_TRUE(viewModel->messages().isEmpty());
    EXPECT_FALSE(viewModel->isGenerating());
    EXPECT_EQ(messagesChanged.count(), 0);
    EXPECT_TRUE(retrieval->queries.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(historyPath));
}

TEST_F(ChatViewModelTest, EachQuestionSavesExactlyOnceAtTheEnd)
{
    useLoadedModel();
    QSignalSpy saves(viewModel.get(), &ChatViewModel::conversationsChanged);
    viewModel->send("How long is the offsite?");
    settle();
    service->lastStream().yield("Two");
    settle();
    service->lastStream().yield(" days.");
    settle();
    EXPECT_EQ(saves.count(), 0);
    service->lastStream().finish();
    settle();
    EXPECT_EQ(saves.count(), 1);

    service->loaded = false; // the extractive path saves once as well
    // Without a loaded model the answer and its save happen inside send(), hence the count of two
    // before settle(). The second check shows that no further save follows.
    viewModel->send("Who is coming?");
    EXPECT_EQ(saves.count(), 2);
    settle();
    EXPECT_EQ(saves.count(), 2);
    ASSERT_EQ(savedHistory().size(), 1) << "one entry for the conversation, replaced each time";
    EXPECT_EQ(savedHistory()[0].messages.size(), 4);
}

// ---- Asking without a model ----

TEST_F(ChatViewModelTest, WithoutALoadedModelTheAnswerIsExtractive)
{
    retrieval->hits = {hit(1, "Groceries: milk and eggs."), hit(2, "The launch plan starts Monday.", QString("Launch"))};

    // A missing service and a service with nothing loaded must give the same result. The service
    // is taken away after makeViewModel(), which sets it each time.
    for (bool withService : {false, true}) {
        SCOPED_TRACE(withService ? "service without a model" : "no service");
        makeViewModel();
        if (!withService)
            viewModel->setGemmaService(nullptr);
        QFuture<void> done = viewModel->send("What is the plan?");
        EXPECT_TRUE(done.isFinished()) << "answered at once";
        ASSERT_EQ(viewModel->messages().size(), 2);
        EXPECT_EQ(lastMessage().content, "From your note \"Launch\":\n\nThe launch plan starts Monday.");
        ASSERT_TRUE(lastMessage().sources);
        ASSERT_EQ(lastMessage().sources->size(), 1);
        // The second hit was quoted, and its source keeps the number 2 from the ranking instead of
        // being numbered again from 1.
        EXPECT_EQ(lastMessage().sources->first().sourceNumber, 2);
        EXPECT_FALSE(viewModel->isGenerating());
        EXPECT_FALSE(viewModel->isAwaitingResponse());
        EXPECT_TRUE(service->answerCalls.empty());
        QFile::remove(historyPath);
    }

    makeViewModel();
    // Having hits but no model gives a quote; having neither gives the fixed sentence, with no
    // sources attached.
    retrieval->hits.clear();
    viewModel->send("What is the plan?");
    EXPECT_EQ(lastMessage().content, "I couldn't find any notes matching your question.");
    EXPECT_FALSE(lastMessage().sources);
}

TEST_F(ChatViewModelTest, WhileTheModelLoadsQuestionsGetTheExtractiveAnswer)
{
    putModelFile();
    retrieval->hits = {hit(1, "The venue is the boathouse.", QString("Offsite"))};
    // The scripted load stays open until finishLoad(), so the question below is asked while the
    // status is loading.
    QFuture<void> loading = viewModel->loadModelIfNeeded();
    EXPECT_EQ(viewModel->modelStatus(), ChatViewModel::ModelStatus::loading());

    // The future is finished on return, without settle(), which it could not be if the question
    // were queued until the load ended.
    QFuture<void> asked = viewModel->send("Where is the venue?");
    EXPECT_TRUE(asked.isFinished()) << "never waits behind the load";
    EXPECT_EQ(lastMessage().content, "From your note \"Offsite\":\n\nThe venue is the boathouse.");
    EXPECT_TRUE(service->answerCalls.empty());

    service->finishLoad();
    settle();
    EXPECT_TRUE(loading.isFinished());
    EXPECT_EQ(viewModel->modelStatus(), ChatViewModel::ModelStatus::ready());
}

// ---- Ranking off the GUI thread ----

TEST_F(ChatViewModelTest, TheAnswerStartsOnceTheRankingIsBack)
{
    for (bool withModel : {true, false}) {
        SCOPED_TRACE(withModel ? "model loaded" : "extractive");
        makeViewModel();
        // The service is shared by both passes, so the flag set in the first has to be cleared or
        // the second would use the model again.
        service->loaded = false;
        if (withModel)
            useLoadedModel();
        retrieval->holdRanking = true;
        retrieval->hits = {hit(1, "The review is on Tuesday.", QString("Review")), hit(2, "Bring slides.")};

        QFuture<void> done = viewModel->send("When is the review?");
        settle();
        ASSERT_EQ(viewModel->messages().size(), 1) << "the question shows while the passages are ranked";
        EXPECT_TRUE(viewModel->isGenerating());
        EXPECT_TRUE(viewModel->isAwaitingResponse());
        EXPECT_FALSE(done.isFinished());
        EXPECT_TRUE(service->answerCalls.empty()) << "no prompt before the hits are back";

        // From here the paths part: with the model the hits go into a prompt and the test feeds
        // the stream, while the extractive answer is complete once the release is delivered.
        retrieval->releaseRanking();
        settle();
        if (withModel) {
            ASSERT_EQ(service->answerCalls.size(), 1u);
            const QList<CitationSource>& sources = service->answerCalls[0].sources;
            ASSERT_EQ(sources.size(), 2);
            EXPECT_EQ(sources[0].parentId, "note-1") << "in the ranking's order";
            EXPECT_EQ(sources[1].parentId, "note-2");
            service->lastStream().yield("On Tuesday [1].");
            service->lastStream().finish();
            settle();
        } else {
            EXPECT_EQ(lastMessage().content, "From your note \"Review\":\n\nThe review is on Tuesday.");
        }
        EXPECT_TRUE(done.isFinished());
        EXPECT_FALSE(viewModel->isGenerating());
        EXPECT_FALSE(viewModel->isAwaitingResponse());
        EXPECT_EQ(viewModel->messages().size(), 2);
        // The next pass expects no prompts before its ranking is back, so the calls from this one
        // have to go.
        service->answerCalls.clear();
        QFile::remove(historyPath);
    }
}

TEST_F(ChatViewModelTest, StopOrAnotherChatWhileRankingEndsTheQuestionWithoutAnAnswer)
{
    enum class Action { stop, newChat, openEarlierChat, deleteChat };
    const struct {
        const char* name;
        Action action;
        // Stop leaves the question itself, a new or deleted chat is empty, and the opened chat
        // shows its own two messages. One more than these would mean the late ranking had added
        // something.
        int messagesAfter; // on screen once the ranking is back
    } cases[] = {
        {"Stop", Action::stop, 1},
        {"New Chat", Action::newChat, 0},
        {"an earlier chat opened", Action::openEarlierChat, 2},
        {"Delete This Chat", Action::deleteChat, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(historyPath);
        makeViewModel();
        useLoadedModel();
        retrieval->holdRanking = true;
        retrieval->hits = {hit(1, "The review is on Tuesday.")};

        // No settle() is needed before the action, as the ranking stays held until released.
        QFuture<void> done = viewModel->send("When is the review?");
        switch (c.action) {
        case Action::stop: viewModel->stopGenerating(); break;
        case Action::newChat: viewModel->startNewConversation(); break;
        case Action::openEarlierChat: viewModel->openConversation(savedConversation("earlier", clock)); break;
        case Action::deleteChat: viewModel->deleteCurrentConversation(); break;
        }
        // The ranking comes back after the question was given up. Its arrival still has to finish
        // the caller's future, but without a prompt, an answer or an apology.
        retrieval->releaseRanking();
        settle();
        EXPECT_TRUE(done.isFinished());
        EXPECT_TRUE(service->answerCalls.empty()) << "no prompt for a question given up";
        EXPECT_FALSE(viewModel->isGenerating());
        EXPECT_FALSE(viewModel->isAwaitingResponse());
        EXPECT_EQ(viewModel->messages().size(), c.messagesAfter) << "nothing added to the chat on screen";
        for (const ChatMessage& message : viewModel->messages())
            EXPECT_NE(message.content, failureAnswer);
    }
}

TEST_F(ChatViewModelTest, AQuestionInANewChatKeepsItsFlagsWhenTheEarlierRankingComesBack)
{
    // Two rankings will be held at once, one from the chat that was left and one from the chat on
    // screen. Both share the view model's flags, so a result needs to be matched to its own
    // question before it may clear them.
    retrieval->holdRanking = true;
    retrieval->hits = {hit(1, "The venue is the boathouse.", QString("Offsite"))};
    viewModel->send("Where is the venue?");
    viewModel->startNewConversation();
    QFuture<void> second = viewModel->send("Where is the offsite?");

    // Releases the older ranking, which belongs to the abandoned question. Clearing the flags here
    // would make the second question look finished while it still waits.
    retrieval->releaseRanking();
    settle();
    EXPECT_TRUE(viewModel->isGenerating()) << "the second question's ranking still runs";
    ASSERT_EQ(viewModel->messages().size(), 1);
    EXPECT_EQ(viewModel->messages()[0].content, "Where is the offsite?");

    retrieval->releaseRanking();
    settle();
    EXPECT_TRUE(second.isFinished());
    EXPECT_FALSE(viewModel->isGenerating());
    EXPECT_EQ(lastMessage().content, "From your note \"Offsite\":\n\nThe venue is the boathouse.");
}

// ---- Model status ----

TEST_F(ChatViewModelTest, LoadingFollowsTheModelFileAndTheService)
{
    QSignalSpy statusChanges(viewModel.get(), &ChatViewModel::modelStatusChanged);
    viewModel->loadModelIfNeeded();
    EXPECT_EQ(viewModel->modelStatus(), ChatViewModel::ModelStatus::notLoaded()) << "no model file";
    EXPECT_EQ(service->loadCalls, 0);

    putModelFile();
    // The file now exists, so the same call that did nothing before starts a load.
    viewModel->loadModelIfNeeded();
    EXPECT_EQ(viewModel->modelStatus(), ChatViewModel::ModelStatus::loading());
    const QString memory = "This device doesn't have enough memory for AI chat. Device has 4.0 GB RAM but 6 GB is "
                           "required. AI chat works on devices with more RAM.";
    service->finishLoad(memory);
    settle();
    EXPECT_EQ(viewModel->modelStatus(), ChatViewModel::ModelStatus::error(memory));

    // An error is not final: the next call goes back to loading and asks the service again, which
    // makes this the second load.
    viewModel->loadModelIfNeeded();
    EXPECT_EQ(viewModel->modelStatus(), ChatViewModel::ModelStatus::loading()) << "a failed load is tried again";
    service->finishLoad();
    settle();
    EXPECT_EQ(viewModel->modelStatus(), ChatViewModel::ModelStatus::ready());
    EXPECT_EQ(service->loadCalls, 2);
    // Four changes: loading, error, loading, ready. The first call, made without a file, left the
    // status at notLoaded and sent no signal.
    EXPECT_EQ(statusChanges.count(), 4);

    viewModel->loadModelIfNeeded();
    EXPECT_EQ(service->loadCalls, 2) << "already loaded";
    EXPECT_EQ(viewModel->modelStatus(), ChatViewModel::ModelStatus::ready());
}

TEST_F(ChatViewModelTest, TwoConcurrentLoadsLoadOnce)
{
    putModelFile();
    QFuture<void> first = viewModel->loadModelIfNeeded();
    // The second caller joins the load in progress. It gets a future that stays open until that
    // load ends, not one that is finished early.
    QFuture<void> second = viewModel->loadModelIfNeeded();
    EXPECT_EQ(service->loadCalls, 1);
    EXPECT_FALSE(first.isFinished());
    EXPECT_FALSE(second.isFinished());
    service->finishLoad();
    settle();
    EXPECT_TRUE(first.isFinished());
    EXPECT_TRUE(second.isFinished());
    EXPECT_EQ(viewModel->modelStatus(), ChatViewModel::ModelStatus::ready());
}

// ---- Conversations ----

TEST_F(ChatViewModelTest, PreviousConversationResumesWithinTwelveHours)
{
    // One hour on either side of the limit. A chat 11 hours old is taken up again, while at 13
    // hours the history is listed but the empty new chat stays on screen.
    for (int hoursAgo : {11, 13}) {
        SCOPED_TRACE(hoursAgo);
        // Written with the older chat first, so finding "recent" at the front is not just the
        // order of the input.
        writeHistory({savedConversation("older", clock.addSecs(-20 * 3600)),
                      savedConversation("recent", clock.addSecs(-hoursAgo * 3600))});
        makeViewModel();
        const QString freshId = viewModel->conversationID();
        viewModel->loadHistory();
        ASSERT_EQ(viewModel->conversations().size(), 2);
        EXPECT_EQ(viewModel->conversations().first().id, "recent");
        if (hoursAgo == 11) {
            EXPECT_EQ(viewModel->conversationID(), "recent");
            EXPECT_EQ(viewModel->messages(), viewModel->conversations().first().messages);
        } else {
            EXPECT_EQ(viewModel->conversationID(), freshId);
            EXPECT_TRUE(viewModel->messages().isEmpty());
        }
    }
}

TEST_F(ChatViewModelTest, HistoryIsReadOnce)
{
    writeHistory({savedConversation("a", clock.addSecs(-60))});
    viewModel->loadHistory();
    EXPECT_TRUE(viewModel->hasLoadedHistory());
    // Changes the file behind the view model's back. A second read would give two chats and a
    // signal; one chat and no signal show that the file was not read again.
    writeHistory({savedConversation("b", clock), savedConversation("a", clock.addSecs(-60))});
    QSignalSpy changes(viewModel.get(), &ChatViewModel::conversationsChanged);
    viewModel->loadHistory();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(viewModel->conversations().size(), 1);
}

TEST_F(ChatViewModelTest, ResumedConversationKeepsItsIdAndItsSingleEntry)
{
    writeHistory({savedConversation("recent", clock.addSecs(-3600))});
    viewModel->loadHistory();
    // Moves the clock past the first load so that the saved time can be told from the one in the
    // file. The two old messages and the new question with its answer make four.
    clock = clock.addSecs(60);
    viewModel->send("A new question about the same thing");
    const QList<ChatConversation> saved = savedHistory();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].id, "recent");
    EXPECT_EQ(saved[0].messages.size(), 4);
    EXPECT_EQ(saved[0].updatedAt, clock);
}

TEST_F(ChatViewModelTest, SavingKeepsTheFortyNewest)
{
    QList<ChatConversation> forty;
    // Chat c0 is 20 hours old and c39 is 59, so all are past the twelve-hour limit and none is
    // resumed. The question therefore opens a forty-first chat, and c39, the oldest, drops out,
    // leaving c38 at the end.
    for (int i = 0; i < 40; ++i)
        forty.append(savedConversation(QStringLiteral("c%1").arg(i), clock.addSecs(-(i + 20) * 3600)));
    writeHistory(forty);
    viewModel->loadHistory();
    viewModel->send("Brand new question");
    ASSERT_EQ(viewModel->conversations().size(), 40);
    EXPECT_EQ(viewModel->conversations().first().id, viewModel->conversationID());
    EXPECT_EQ(viewModel->conversations().last().id, "c38");
    const QList<ChatConversation> saved = savedHistory();
    ASSERT_EQ(saved.size(), 40);
    EXPECT_EQ(saved.first().id, viewModel->conversationID());
    EXPECT_EQ(saved.last().id, "c38");
}

TEST_F(ChatViewModelTest, NewChatSavesThenStartsEmpty)
{
    const QString emptyId = viewModel->conversationID();
    // Even an empty chat gets a new id here, but no history file is written for it.
    viewModel->startNewConversation();
    EXPECT_NE(viewModel->conversationID(), emptyId);
    EXPECT_FALSE(QFileInfo::exists(historyPath)) << "an empty conversation is not saved";

    viewModel->send("What is on the agenda?");
    const QString askedId = viewModel->conversationID();
    // The answer was already saved once inside send(). With the clock moved on, the later time
    // below shows that starting a new chat saves the old one again first.
    clock = clock.addSecs(30);
    viewModel->startNewConversation();
    EXPECT_TRUE(viewModel->messages().isEmpty());
    EXPECT_NE(viewModel->conversationID(), askedId);
    ASSERT_EQ(viewModel->conversations().size(), 1);
    EXPECT_EQ(viewModel->conversations().first().id, askedId);
    EXPECT_EQ(viewModel->conversations().first().updatedAt, clock);
}

TEST_F(ChatViewModelTest, OpeningAnEarlierChatWhileAnswerStreamsStopsAndSavesTheTextSoFar)
{
    useLoadedModel();
    // Thirty hours old, so loadHistory() does not resume it and the question below starts a chat
    // of its own.
    const ChatConversation earlier = savedConversation("earlier", clock.addSecs(-30 * 3600));
    writeHistory({earlier});
    viewModel->loadHistory();
    viewModel->send("What is the budget?");
    settle();
    service->lastStream().yield("About 40k");
    settle();
    const QString streamingId = viewModel->conversationID();

    // Order matters inside this call: the running answer is stopped and the chat on screen saved
    // with its partial text before the messages are replaced. Afterwards the partial text would be
    // gone.
    viewModel->openConversation(earlier);
    EXPECT_EQ(service->stopCalls, 1);
    EXPECT_EQ(viewModel->conversationID(), "earlier");
    EXPECT_EQ(viewModel->messages(), earlier.messages);
    QList<ChatConversation> saved = savedHistory();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].id, streamingId);
    EXPECT_EQ(saved[0].messages.last().content, "About 40k");

    // Later pieces do not reach the conversation now on screen.
    service->lastStream().yield(" in total.");
    // The old stream still ends after the switch. That end must clear the generating flag without
    // adding text, sources or an apology to the chat now on screen.
    service->lastStream().finish();
    settle();
    EXPECT_EQ(viewModel->messages(), earlier.messages);
    EXPECT_FALSE(viewModel->isGenerating());
}

TEST_F(ChatViewModelTest, OpeningTheChatOnScreenDoesNothing)
{
    useLoadedModel();
    viewModel->send("What is the budget?");
    settle();
    QSignalSpy changes(viewModel.get(), &ChatViewModel::conversationsChanged);
    // Same id as the chat on screen but with no messages. The id alone decides, so the running
    // answer goes on and the question on screen is not replaced by this empty list.
    const ChatConversation same{viewModel->conversationID(), "x", clock, {}};
    viewModel->openConversation(same);
    EXPECT_EQ(service->stopCalls, 0);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(viewModel->messages().size(), 1);
    service->lastStream().yield("Still going");
    service->lastStream().finish();
    settle();
    EXPECT_EQ(lastMessage().content, "Still going");
}

TEST_F(ChatViewModelTest, DeleteThisChatDropsItWithoutSavingTheScreen)
{
    writeHistory({savedConversation("keep", clock.addSecs(-30 * 3600))});
    viewModel->loadHistory();
    // No model is loaded, so the question is answered and saved within send(), and the history
    // holds two chats at once.
    viewModel->send("Question to delete");
    ASSERT_EQ(savedHistory().size(), 2);
    const QString deletedId = viewModel->conversationID();

    // Unlike starting a new chat, this must not save the screen first, or the deleted chat would
    // come straight back into the history.
    viewModel->deleteCurrentConversation();
    EXPECT_TRUE(viewModel->messages().isEmpty());
    EXPECT_NE(viewModel->conversationID(), deletedId);
    ASSERT_EQ(viewModel->conversations().size(), 1);
    EXPECT_EQ(viewModel->conversations().first().id, "keep");
    ASSERT_EQ(savedHistory().size(), 1);
    EXPECT_EQ(savedHistory().first().id, "keep");

    // A chat never saved: the screen clears and the history is written unchanged.
    viewModel->send("Unsaved?");
    // The first call drops the chat just asked in; the second meets an empty chat that has no
    // entry in the history. Neither may touch "keep".
    viewModel->deleteCurrentConversation();
    viewModel->deleteCurrentConversation();
    EXPECT_EQ(savedHistory().size(), 1);
    EXPECT_TRUE(viewModel->messages().isEmpty());
}

// ---- Note assistant actions ----

TEST_F(ChatViewModelTest, ActionStreamsCleanTextToItsCallback)
{
    useLoadedModel();
    QStringList updates;
    // The callback receives the whole cleaned text so far on each update, not the new piece, so a
    // receiver replaces its text instead of appending to it.
    QFuture<NoteAssistantOutcome> outcome = viewModel->runAssistantAction(
        NoteAssistantAction::summarise, "Met **Sam**.", [&](const QString& text) { updates.append(text); });
    settle();
    EXPECT_TRUE(viewModel->isGenerating());
    ASSERT_EQ(service->prompts.size(), 1);
    EXPECT_EQ(service->prompts[0], NoteAssistantAction(NoteAssistantAction::summarise).prompt("Met **Sam**.").text);
    service->lastStream().yield("**Sam");
    service->lastStream().yield("** was met.");
    service->lastStream().finish();
    settle();
    EXPECT_EQ(updates, (QStringList{"**Sam", "Sam was met."}));
    ASSERT_TRUE(outcome.isFinished());
    EXPECT_EQ(outcome.result(), NoteAssistantOutcome::finished());
    EXPECT_FALSE(viewModel->isGenerating());
    EXPECT_FALSE(viewModel->isAwaitingResponse());
    // An action shares the model and the generating flag with the chat, but its text goes to the
    // callback alone: no message is added and no history is written.
    EXPECT_TRUE(viewModel->messages().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(historyPath));
}

TEST_F(ChatViewModelTest, ActionOutcomesAtTheEndOfTheStream)
{
    useLoadedModel();
    const struct {
        const char* name;
        QStringList pieces;
        bool stopFirst;
        NoteAssistantOutcome outcome;
        // How often the callback should run. None of these cases produces visible text, so it is
        // zero throughout.
        int updates;
    } cases[] = {
        {"only mark-up", {"## "}, false, NoteAssistantOutcome::finished(), 0},
        {"nothing at all", {}, false,
         NoteAssistantOutcome::failed("Nothing came back. The note may be too long for the on-device model."), 0},
        {"only white space", {" \n"}, false,
         NoteAssistantOutcome::failed("Nothing came back. The note may be too long for the on-device model."), 0},
        {"stopped before the first piece", {}, true, NoteAssistantOutcome::finished(), 0},
    };
    // Whether an action failed is judged on the raw text. "## " cleans to nothing but did arrive,
    // so it counts as finished; no text or mere white space is a failure, unless the user stopped
    // the run.
    for (const auto& c : cases) {
        int updates = 0;
        QFuture<NoteAssistantOutcome> outcome =
            viewModel->runAssistantAction(NoteAssistantAction::tidy, "rough notes", [&](const QString&) { ++updates; });
        settle();
        // Comes after settle(), when the stream has started, so this covers a stop between the
        // stream's start and its first piece.
        if (c.stopFirst)
            viewModel->stopGenerating();
        for (const QString& piece : c.pieces)
            service->lastStream().yield(piece);
        service->lastStream().finish();
        settle();
        ASSERT_TRUE(outcome.isFinished()) << c.name;
        EXPECT_EQ(outcome.result(), c.outcome) << c.name;
        EXPECT_EQ(updates, c.updates) << c.name;
        EXPECT_FALSE(viewModel->isGenerating()) << c.name;
    }
}

TEST_F(ChatViewModelTest, ActionWithoutModelFileOrServiceIsUnavailable)
{
    service->loaded = true; // loaded from before, but the file is gone
    QFuture<NoteAssistantOutcome> outcome = viewModel->runAssistantAction(NoteAssistantAction::tidy, "x", {});
    ASSERT_TRUE(outcome.isFinished());
    EXPECT_EQ(outcome.result(), NoteAssistantOutcome::modelUnavailable());

    // Now the other half is missing: the file is there but the service is not. The outcome is the
    // same, it is ready on return, and no load is tried in either case.
    putModelFile();
    viewModel->setGemmaService(nullptr);
    outcome = viewModel->runAssistantAction(NoteAssistantAction::tidy, "x", {});
    ASSERT_TRUE(outcome.isFinished());
    EXPECT_EQ(outcome.result(), NoteAssistantOutcome::modelUnavailable());
    EXPECT_EQ(service->loadCalls, 0);
}

TEST_F(ChatViewModelTest, ActionWhoseLoadFailsReportsTheLoadError)
{
    putModelFile();
    QFuture<NoteAssistantOutcome> outcome = viewModel->runAssistantAction(NoteAssistantAction::summarise, "x", {});
    // The model is not loaded yet, so the action starts a load and waits for it; the chat's model
    // status shows that load too.
    settle();
    EXPECT_EQ(viewModel->modelStatus(), ChatViewModel::ModelStatus::loading());
    const QString memory = "This device doesn't have enough memory for AI chat.";
    service->finishLoad(memory);
    settle();
    ASSERT_TRUE(outcome.isFinished());
    // The load's own message is passed on unchanged, so the user sees the reason and not a general
    // failure. No stream may be started after it.
    EXPECT_EQ(outcome.result(), NoteAssistantOutcome::failed(memory));
    EXPECT_FALSE(viewModel->isGenerating());
    EXPECT_TRUE(service->streams.empty());
}

TEST_F(ChatViewModelTest, ActionDuringAChatAnswerIsBusyAndLoadsNothing)
{
    useLoadedModel();
    viewModel->send("What is the budget?");
    settle();
    // The check for a running answer comes before any loading, so the outcome is ready on return
    // and the chat's stream is left alone.
    QFuture<NoteAssistantOutcome> outcome = viewModel->runAssistantAction(NoteAssistantAction::summarise, "x", {});
    ASSERT_TRUE(outcome.isFinished());
    EXPECT_EQ(outcome.result(), NoteAssistantOutcome::busy());
    EXPECT_EQ(service->loadCalls, 0);
    EXPECT_EQ(service->streams.size(), 1u);
}

TEST_F(ChatViewModelTest, ChatQuestionDuringAnActionsLoadLeavesTheActionBusy)
{
    useLoadedModel();
    // Although the model is loaded, the action goes on through the event loop. There is no
    // settle() before the question below, so the question gets to start first.
    QFuture<NoteAssistantOutcome> outcome = viewModel->runAssistantAction(NoteAssistantAction::summarise, "x", {});
    EXPECT_FALSE(outcome.isFinished()) << "waits for the model first";
    // When the action resumes, it finds the chat generating and gives way. It has to check again
    // after its wait, since nothing was running when it was called.
    viewModel->send("What is the budget?");
    settle();
    ASSERT_TRUE(outcome.isFinished());
    EXPECT_EQ(outcome.result(), NoteAssistantOutcome::busy());
    ASSERT_EQ(service->streams.size(), 1u) << "only the chat answer generates";
    EXPECT_TRUE(viewModel->isGenerating());
    service->lastStream().yield("40k.");
    service->lastStream().finish();
    settle();
    EXPECT_EQ(lastMessage().content, "40k.");
    EXPECT_FALSE(viewModel->isGenerating());
}

TEST_F(ChatViewModelTest, ChatStopEndsARunningAction)
{
    useLoadedModel();
    QStringList updates;
    QFuture<NoteAssistantOutcome> outcome = viewModel->runAssistantAction(
        NoteAssistantAction::actionItems, "x", [&](const QString& text) { updates.append(text); });
    settle();
    service->lastStream().yield("- Send the agenda");
    settle();
    // The stop button of the chat also serves actions, because both run under the same generating
    // flag.
    viewModel->stopGenerating();
    EXPECT_EQ(service->stopCalls, 1);
    service->lastStream().finish();
    settle();
    ASSERT_TRUE(outcome.isFinished());
    // Stopping counts as a normal end, and the text delivered so far stands. The end of the stream
    // brought no new text, so the callback was not called a second time.
    EXPECT_EQ(outcome.result(), NoteAssistantOutcome::finished());
    EXPECT_EQ(updates, QStringList{"- Send the agenda"});
}

} // namespace
} // namespace pellora
