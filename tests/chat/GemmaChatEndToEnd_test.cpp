// The chat over the real chat-model service: a tiny random-weight model, a store of a few notes
// chunked as the app chunks them, the ranked retrieval over them, and the chat view model that
// asks, streams and saves.
#include "chat/ChatViewModel.h"
#include "chat/GemmaChatModelService.h"

#include "chat/ChatHistoryStore.h"
#include "chat/StoreNoteRetrieval.h"
#include "llm/GemmaService.h"
#include "llm/LLM.h"
#include "llm/ModelDownloadService.h"
#include "store/Chunk.h"
#include "store/ModelContainer.h"
#include "store/StoreTestSupport.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/chunking/ChunkingService.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"
#include "support/TinyModels.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>


namespace pellora {
namespace {

using test::processEventsUntil;

// Held in 64 bits because the tests multiply it: 16 * GiB is 2^34, which would overflow a 32-bit
// value.
constexpr uint64_t GiB = uint64_t(1) << 30;

// Each test gets its own temporary folder, model file, in-memory store and services, so a test may
// delete or damage the model file without affecting another.
class GemmaChatEndToEndTest : public testing::Test {
protected:
    // The download service takes its folders from m_folder, which therefore has to be declared,
    // and so constructed, before m_downloads.
    GemmaChatEndToEndTest()
        : m_downloads(ModelDownloadService::Environment{m_folder.filePath("Documents"), m_folder.filePath("Caches"),
                                                        {}, 60'000})
    {
    }

    // Builds from the bottom up: model file, then saved notes and chunks, then the model service,
    // and last the view model that uses them all. A failed ASSERT ends the setup, and the test
    // body is then skipped.
    void SetUp() override
    {
        test::silenceModelLogging();
        ASSERT_TRUE(QDir().mkpath(m_folder.filePath("Documents")));
        // The path comes from the download service itself, so the tiny model lies where the
        // loading code looks for it.
        ASSERT_TRUE(test::writeTinyLlamaModel(m_downloads.modelFilePath()));

        m_store = test::makeMemoryContainer();
        ASSERT_NE(m_store, nullptr);
        ModelContext& context = m_store->mainContext();
        const struct {
            const char* title;
            const char* body;
        } notes[] = {
            {"Dentist", "The dentist appointment is on Thursday at 9 in the morning. Bring the insurance card."},
            {"Groceries", "Buy oat milk, apples and coffee beans on the way home."},
            {"Trip", "The train to the coast leaves Saturday at noon. The dentist said no sweets."},
        };
        for (const auto& n : notes) {
            // Ownership moves into the context, and the returned pointer is what the chunking
            // works on afterwards.
            Note* note = context.insert(std::make_unique<Note>(QString::fromUtf8(n.body), QString::fromUtf8(n.title)));
            ChunkingService::rechunk(*note, context);
        }
        ASSERT_TRUE(context.save());

        GemmaService::Environment environment;
        // Fixed memory and processor figures keep the service's choices independent of the machine
        // that runs the test.
        environment.physicalMemory = [] { return 16 * GiB; };
        environment.processorCount = [] { return int64_t(2); };
        // A fixed seed, so that the answer of the random-weight model is the same on every run.
        environment.createModel = [](GemmaService::ModelRequest request) {
            request.seed = 20240501;
            return GemmaService::createGemmaModel(request);
        };
        m_gemma = std::make_shared<GemmaService>(m_downloads, environment);

        // Retrieval reads the same main context the notes were saved in, and the clock is fixed so
        // that times don't vary between runs.
        m_viewModel = std::make_unique<ChatViewModel>(ChatHistoryStore(historyPath()),
                                                      std::make_shared<StoreNoteRetrieval>(m_store->mainContext()), [] {
                                                          return QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
                                                      });
        // The adapter shares m_gemma with the fixture, which lets a test look at the model service
        // directly after the chat has used it.
        m_viewModel->setGemmaService(std::make_shared<GemmaChatModelService>(m_gemma));
        // The view model receives a plain pointer here, so m_downloads has to outlive it.
        m_viewModel->setModelDownloadService(&m_downloads);
        m_viewModel->setNotes(context.fetch<Note>());
    }

    // The view model goes first because it holds the adapter that shares m_gemma; the fixture's
    // own reference is dropped after it. Store, download service and folder are still alive at
    // that point. After a failed setup either pointer may be null, and resetting it is then
    // harmless.
    void TearDown() override
    {
        m_viewModel.reset();
        m_gemma.reset();
    }

    // Used both by the view model for saving and by the test for reading back, so the two can't
    // drift apart.
    QString historyPath() const { return m_folder.filePath("history/chat-history.json"); }

    // Members are destroyed in reverse order, so the folder outlasts everything that keeps files
    // in it. Keep the order when adding members.
    test::TemporaryFolder m_folder;
    ModelDownloadService m_downloads;
    std::shared_ptr<ModelContainer> m_store;
    std::shared_ptr<GemmaService> m_gemma;
    std::unique_ptr<ChatViewModel> m_viewModel;
};

TEST_F(GemmaChatEndToEndTest, aQuestionGetsAStreamedAnswerWithNumberedSourcesAndIsSaved)
{
    QFuture<void> loading = m_viewModel->loadModelIfNeeded();
    // Checked before any events are processed: the status has to change within the call itself,
    // not at some later point.
    EXPECT_EQ(m_viewModel->modelStatus(), ChatViewModel::ModelStatus::loading());
    ASSERT_TRUE(processEventsUntil([&] { return loading.isFinished(); }));
    ASSERT_EQ(m_viewModel->modelStatus(), ChatViewModel::ModelStatus::ready()) << m_viewModel->modelStatus().message.toStdString();

    // Every state the answer passes through, as the chat window would see it.
    QStringList shownAnswers;
    bool allOnGuiThread = true;
    // Connected without a context object, so the lambda runs directly on whichever thread emits
    // the signal. That is what makes the thread check meaningful; a queued connection would hide
    // an emission from a worker.
    QObject::connect(m_viewModel.get(), &ChatViewModel::messagesChanged, [&] {
        allOnGuiThread = allOnGuiThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        const QList<ChatMessage>& messages = m_viewModel->messages();
        // A text is recorded only if it differs from the last one, so repeated signals don't
        // inflate the count: "a", "a", "ab" leaves two entries.
        if (!messages.isEmpty() && messages.last().role == MessageRole::assistant
            && (shownAnswers.isEmpty() || shownAnswers.last() != messages.last().content))
            shownAnswers.append(messages.last().content);
    });

    QFuture<void> sent = m_viewModel->send("When is the dentist appointment?");
    // The generating flag is already set when send returns, before the wait below starts.
    EXPECT_TRUE(m_viewModel->isGenerating());
    ASSERT_TRUE(processEventsUntil([&] { return sent.isFinished(); }));
    EXPECT_FALSE(m_viewModel->isGenerating());
    EXPECT_TRUE(allOnGuiThread);

    const QList<ChatMessage>& messages = m_viewModel->messages();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].content, "When is the dentist appointment?");
    const ChatMessage& answer = messages[1];
    EXPECT_EQ(answer.role, MessageRole::assistant);
    // Random weights give text with no meaning, so the test checks only that it isn't the fallback
    // sentence, not what it says.
    EXPECT_NE(answer.content, "I couldn't generate a response. Please try rephrasing your question.");
    // Streamed: the answer grew piece by piece before it was complete.
    EXPECT_GE(shownAnswers.size(), 2);
    EXPECT_EQ(shownAnswers.last(), answer.content);

    // Both notes about the dentist, numbered in retrieval order, the best first.
    ASSERT_TRUE(answer.sources.has_value());
    // Two of the three notes: Trip mentions the dentist in its last sentence, while Groceries
    // doesn't and must be left out.
    ASSERT_EQ(answer.sources->size(), 2);
    EXPECT_EQ(answer.sources->at(0).sourceNumber, 1);
    EXPECT_EQ(answer.sources->at(0).parentInfo, "Note: Dentist");
    EXPECT_TRUE(answer.sources->at(0).fullText.startsWith("The dentist appointment is on Thursday"));
    EXPECT_EQ(answer.sources->at(1).sourceNumber, 2);
    EXPECT_EQ(answer.sources->at(1).parentInfo, "Note: Trip");

    // The service is ready for the next question with an empty context.
    EXPECT_FALSE(m_gemma->isGenerating());
    EXPECT_TRUE(m_gemma->llm()->history().empty());

    // Saved: the conversation with the question and the answer and its sources.
    ASSERT_TRUE(QFile::exists(historyPath()));
    // A separate store object reads the file again, so the checks below see what reached the disk
    // and not the view model's memory.
    const QList<ChatConversation> saved = ChatHistoryStore(historyPath()).readHistory();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].id, m_viewModel->conversationID());
    ASSERT_EQ(saved[0].messages.size(), 2);
    EXPECT_EQ(saved[0].messages[1], answer);
}

TEST_F(GemmaChatEndToEndTest, loadFailuresReachTheChatAsTheirSentences)
{
    // A second adapter over the fixture's model service. SetUp only connects the parts and starts
    // no load, so no model is loaded yet.
    GemmaChatModelService service(m_gemma);
    EXPECT_FALSE(service.hasLoadedModel());

    ASSERT_TRUE(QFile::remove(m_downloads.modelFilePath()));
    QFuture<std::optional<QString>> missing = service.loadModel();
    ASSERT_TRUE(processEventsUntil([&] { return missing.isFinished(); }));
    // The failure arrives as the future's result, a sentence ready to be shown to the user.
    EXPECT_EQ(missing.result(), "Gemma model not found. Please download it first.");

    QFile damaged(m_downloads.modelFilePath());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The file begins with the GGUF magic but continues with filler, so it exists and has the
    // right start yet can't be read as a model. This separates the damaged case from the missing
    // one above.
    damaged.write(QByteArray("GGUF") + QByteArray(4096, '\x7f'));
    // Closing writes out buffered bytes, so the load sees the complete file.
    damaged.close();
    QFuture<std::optional<QString>> broken = service.loadModel();
    ASSERT_TRUE(processEventsUntil([&] { return broken.isFinished(); }));
    EXPECT_EQ(broken.result(), "Failed to load model: The model file couldn't be opened. Try deleting and "
                               "downloading it again in Settings.");
    // Neither failed attempt may leave the service claiming a model, and the second shows that it
    // can be asked again after a failure.
    EXPECT_FALSE(service.hasLoadedModel());
}

} // namespace
} // namespace pellora
