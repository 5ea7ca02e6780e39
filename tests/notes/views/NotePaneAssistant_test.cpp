// The note pane's Assistant menu through the real pane: the sheet it opens says "… ready" through
// the app's announcer.
#include "notes/views/NotePane.h"

#include "base/Announcer.h"
#include "chat/ChatViewModel.h"
#include "chat/ScriptedChatModelService.h"
#include "chat/views/NoteAssistantSheet.h"
#include "llm/ModelDownloadService.h"
#include "richtext/editing/BodyEditing.h"
#include "store/Note.h"
#include "store/StoreTestSupport.h"
#include "store/body/NoteRichText.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// Matches the exact text among the menu's own entries and doesn't descend into submenus, so an
// entry inside one is found by a second call with that submenu. Null means no match; callers
// assert on it before using the result.
QAction* actionNamed(QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

TEST(NotePaneAssistant, TheSheetAnnouncesItsAnswerReadyThroughTheAppsAnnouncer)
{
    test::TemporaryFolder folder;
    // The test keeps a share of the service after giving it to the chat, because it plays the
    // model's part itself further down.
    auto service = std::make_shared<test::ScriptedChatModelService>();
    ModelDownloadService downloads(
        ModelDownloadService::Environment {folder.filePath("Documents"), folder.filePath("Caches"), {}, 1000});
    ChatViewModel chat(ChatHistoryStore(folder.filePath("chat-history.json")), nullptr);
    chat.setGemmaService(service);
    chat.setModelDownloadService(&downloads);
    QDir().mkpath(folder.filePath("Documents"));
    QFile model(downloads.modelFilePath());
    // The file goes where the download service says its model lives, and is closed before the
    // status check so that its bytes are on disk when the service looks.
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    model.write("GGUF");
    model.close();
    downloads.checkModelStatus();
    service->loaded = true;

    ModelContainerResult store = test::openMemoryStore();
    ModelContext& context = store.container->mainContext();
    Note* note = context.insert(std::make_unique<Note>(QString(), QStringLiteral("Launch")));
    ASSERT_FALSE(storeAttributedText(*note, AttributedText(QStringLiteral("Met Sam about the launch."), bodyAttributes(15)))
                     .has_value());
    ASSERT_TRUE(context.save());

    Announcer announcer;
    // The spy has to listen before the action is triggered, since a signal emitted earlier is not
    // recorded.
    QSignalSpy announced(&announcer, &Announcer::announced);
    NotePaneHooks hooks;
    // The hooks hold plain pointers. The pane is declared after the chat, the announcer and the
    // store, so it is destroyed before them.
    hooks.chat = &chat;
    hooks.announcer = &announcer;
    std::unique_ptr<NotePane> pane(
        NotePane::create(NotePaneInputs {context, note->id(), false, {}, {}, {}}, std::move(hooks)));
    pane->resize(900, 700);
    pane->show();

    QMenu menu;
    pane->fillMoreActionsMenu(menu);
    QAction* assistant = actionNamed(menu, QStringLiteral("Assistant"));
    ASSERT_NE(assistant, nullptr);
    ASSERT_NE(assistant->menu(), nullptr);
    const NoteAssistantAction summarise(NoteAssistantAction::summarise);
    QAction* choice = actionNamed(*assistant->menu(), summarise.title());
    ASSERT_NE(choice, nullptr);
    choice->trigger();

    // Calling lastStream() needs a stream to exist, and the request may reach the service only
    // after events have run.
    ASSERT_TRUE(test::processEventsUntil([&] { return !service->streams.empty(); }));
    service->lastStream().yield(QStringLiteral("Sam leads the launch."));
    service->lastStream().finish();
    ASSERT_TRUE(test::processEventsUntil([&] { return !announced.isEmpty(); }));
    // The first front() is the first emission, the second its first argument.
    EXPECT_EQ(announced.front().front().toString(), summarise.heading() + QStringLiteral(" ready"));
    for (NoteAssistantSheet* sheet : pane->window()->findChildren<NoteAssistantSheet*>())
        sheet->reject();
}

} // namespace
} // namespace pellora
