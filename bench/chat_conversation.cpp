// The chat surface opening a long conversation: 500 messages (questions and answers of a few
// sentences, the answers citing sources as [1] and [2]), shown in a chat view of the AI Chat
// window's size, offscreen unless a display is chosen, up to its first painted screen. Target: under 100 ms.
//   BM_OpenLongConversation   a new view over the view model holding the conversation.
//   BM_SwitchToLongConversation   a shown view whose conversation is replaced by the long one
//                                 (an earlier chat opened from the Chats menu).
#include "chat/ChatHistoryStore.h"
#include "chat/ChatViewModel.h"
#include "chat/views/MacChatView.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>

namespace {

using namespace pellora;

constexpr int kMessages = 500;

CitationSource source(int number)
{
    return CitationSource {QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), number, ParentType::note,
                           QStringLiteral("note-%1").arg(number), QStringLiteral("Note: Project %1").arg(number), 0, 120,
                           QStringLiteral("The budget review moved to Thursday; the vendor sends the quote first."),
                           QStringLiteral("The budget review moved to Thursday; the vendor sends the quote first."),
                           {QStringLiteral("work")}, 1.0};
}

ChatConversation longConversation()
{
    QRandomGenerator random(11);
    ChatConversation conversation;
    conversation.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    conversation.title = QStringLiteral("A long chat");
    QDateTime at = QDateTime::currentDateTime().addDays(-1);
    for (int i = 0; i < kMessages; ++i) {
        ChatMessage message;
        message.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        message.createdAt = at.addSecs(i * 30);
        if (i % 2 == 0) {
            message.role = MessageRole::user;
            message.content = bench::randomWords(random, 6 + random.bounded(12)) + u'?';
        } else {
            message.role = MessageRole::assistant;
            message.content = bench::randomSentences(random, 12) + QStringLiteral(" [1] ")
                + bench::randomSentences(random, 24) + QStringLiteral(" [2]");
            message.sources = {source(1), source(2)};
        }
        conversation.messages.append(message);
    }
    conversation.updatedAt = at.addSecs(kMessages * 30);
    return conversation;
}

struct World {
    World()
        : viewModel(ChatHistoryStore(folder.filePath(QStringLiteral("chat-history.json"))), nullptr)
        , conversation(longConversation())
    {
    }

    QTemporaryDir folder;
    ChatViewModel viewModel;
    ChatConversation conversation;
};

void showFirstScreen(QWidget& view)
{
    view.resize(600, 700);
    view.show();
    QCoreApplication::processEvents();
    view.repaint();
}

void BM_OpenLongConversation(benchmark::State& state)
{
    World world;
    world.viewModel.openConversation(world.conversation);
    for (auto _ : state) {
        auto view = std::make_unique<MacChatView>(world.viewModel, nullptr, nullptr);
        showFirstScreen(*view);
        state.PauseTiming();
        view.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenLongConversation)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SwitchToLongConversation(benchmark::State& state)
{
    World world;
    MacChatView view(world.viewModel, nullptr, nullptr);
    showFirstScreen(view);
    for (auto _ : state) {
        world.viewModel.openConversation(world.conversation);
        QCoreApplication::processEvents();
        view.repaint();
        state.PauseTiming();
        world.viewModel.startNewConversation();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SwitchToLongConversation)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    return pellora::bench::runOffscreenBenchmarks<QApplication>(argc, argv);
}
