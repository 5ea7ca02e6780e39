#pragma once

#include "app/AppServices.h"
#include "base/Settings.h"
#include "chat/ChatViewModel.h"
#include "chat/StoreNoteRetrieval.h"
#include "llm/ModelDownloadService.h"
#include "store/StoreTestSupport.h"
#include "store/ModelContext.h"
#include "support/TestEnvironment.h"

#include <QSettings>
#include <QStringList>

#include <memory>

namespace pellora::test {

// Start-up's services over an in-memory store (or a store that failed to open), recording the
// order in which start-up asks for them.
class FakeServiceFactory : public ServiceFactory {
public:
    explicit FakeServiceFactory(bool storeOpens = true)
        : m_storeOpens(storeOpens)
    {
    }

    QStringList calls;

    ModelContainerResult openStore() override
    {
        calls << QStringLiteral("openStore");
        if (!m_storeOpens) {
            ModelContainerResult failed;
            failed.error = StoreError {QStringLiteral("The file is not a database.")};
            return failed;
        }
        return test::openMemoryStore();
    }

    std::unique_ptr<ModelDownloadService> makeModelDownloadService() override
    {
        calls << QStringLiteral("makeModelDownloadService");
        ModelDownloadService::Environment environment;
        environment.documentsFolder = m_folder.filePath(QStringLiteral("Documents"));
        environment.cacheFolder = m_folder.filePath(QStringLiteral("Caches"));
        return std::make_unique<ModelDownloadService>(environment);
    }

    std::shared_ptr<NoteRetrieval> makeNoteRetrieval(const ModelContainerResult& store) override
    {
        calls << QStringLiteral("makeNoteRetrieval");
        if (!store.isOpen())
            return nullptr;
        return std::make_shared<StoreNoteRetrieval>(store.container->mainContext());
    }

    std::unique_ptr<ChatViewModel> makeChatViewModel(ModelDownloadService& downloads,
                                                     std::shared_ptr<NoteRetrieval> retrieval) override
    {
        calls << QStringLiteral("makeChatViewModel");
        auto chat = std::make_unique<ChatViewModel>(ChatHistoryStore(m_folder.filePath(QStringLiteral("chat-history.json"))),
                                                    std::move(retrieval));
        chat->setModelDownloadService(&downloads);
        return chat;
    }

    void queueLaunchWork() override { calls << QStringLiteral("queueLaunchWork"); }

private:
    bool m_storeOpens;
    TemporaryFolder m_folder;
};

// Settings over a private file, so nothing reaches the user's settings.
class TestSettings {
public:
    TestSettings()
        : m_store(m_folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat)
        , settings(&m_store)
    {
    }

    QStringList storedKeys() { return m_store.allKeys(); }

private:
    TemporaryFolder m_folder;
    QSettings m_store;

public:
    Settings settings;
};

} // namespace pellora::test
