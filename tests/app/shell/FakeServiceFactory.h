/*
 * Lets start-up run in a test without the user's files or a sound device. The factory hands out
 * real service classes pointed at one temporary folder or at silent output, and records each
 * request; a test can write the chat history there before start-up and compare the record
 * afterwards. TestSettings does the same for settings, with a QSettings on an INI file in a folder
 * of its own. Both objects own the folders their paths lead into, so they should be declared
 * before the services that use them.
 */
#pragma once

#include "app/AppServices.h"
#include "base/Settings.h"
#include "chat/ChatViewModel.h"
#include "chat/StoreNoteRetrieval.h"
#include "llm/ModelDownloadService.h"
#include "store/StoreTestSupport.h"
#include "platform/SilentAudioOutput.h"
#include "speech/TTSService.h"
#include "speech/WhisperModelService.h"
#include "speech/WhisperTranscriptionService.h"
#include "store/AppEntities.h"
#include "store/ModelContext.h"
#include "support/TestEnvironment.h"

#include <QFile>
#include <QSettings>
#include <QStringList>

#include <memory>

namespace pellora::test {

// Start-up's services over an in-memory store (or a store that failed to open), recording the
// order in which start-up asks for them.
class FakeServiceFactory : public ServiceFactory {
public:
    // With storeOpens false, openStore returns a result carrying an error, and the other overrides
    // work as usual.
    explicit FakeServiceFactory(bool storeOpens = true)
        : m_storeOpens(storeOpens)
    {
    }

    // Every override appends its name before doing anything else, so a call is listed even when
    // its result is null or failed.
    QStringList calls;

    // Where the chat's history file is read from.
    QString chatHistoryPath() const { return m_folder.filePath(QStringLiteral("chat-history.json")); }

    ModelContainerResult openStore() override
    {
        calls << QStringLiteral("openStore");
        if (!m_storeOpens) {
            // Only the error is filled in, so a caller has to check isOpen() before using the
            // container.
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
        // Has to come before the container is dereferenced on the next line. Callers must accept a
        // null retrieval.
        if (!store.isOpen())
            return nullptr;
        return std::make_shared<StoreNoteRetrieval>(store.container->mainContext());
    }

    std::unique_ptr<ChatViewModel> makeChatViewModel(ModelDownloadService& downloads,
                                                     std::shared_ptr<NoteRetrieval> retrieval) override
    {
        calls << QStringLiteral("makeChatViewModel");
        auto chat = std::make_unique<ChatViewModel>(ChatHistoryStore(chatHistoryPath()), std::move(retrieval));
        // The chat gets a plain pointer. The service belongs to whoever took the unique_ptr from
        // makeModelDownloadService, and must stay alive while the chat may use it.
        chat->setModelDownloadService(&downloads);
        return chat;
    }

    void queueLaunchWork() override { calls << QStringLiteral("queueLaunchWork"); }

    std::unique_ptr<WhisperModelService> makeWhisperModelService() override
    {
        calls << QStringLiteral("makeWhisperModelService");
        WhisperModelService::Environment environment;
        // The same two folders that makeModelDownloadService uses, so both model services work in
        // one tree.
        environment.documentsFolder = m_folder.filePath(QStringLiteral("Documents"));
        environment.cacheFolder = m_folder.filePath(QStringLiteral("Caches"));
        return std::make_unique<WhisperModelService>(environment);
    }

    std::unique_ptr<TTSService> makeTTSService() override
    {
        calls << QStringLiteral("makeTTSService");
        // Speaks nowhere: no sound server is needed.
        TTSService::Environment environment;
        // Each call makes a new output with its own clock, so two outputs never share time.
        environment.makeOutput = [] {
            return std::make_unique<SilentAudioOutput>(std::make_shared<VirtualAudioClock>());
        };
        return std::make_unique<TTSService>(environment);
    }

    std::unique_ptr<WhisperTranscriptionService> makeWhisperTranscriptionService() override
    {
        calls << QStringLiteral("makeWhisperTranscriptionService");
        return std::make_unique<WhisperTranscriptionService>();
    }

private:
    bool m_storeOpens;
    TemporaryFolder m_folder;
};

// Settings over a private file, so nothing reaches the user's settings.
class TestSettings {
public:
    // Over a settings file holding `content`; none when empty.
    explicit TestSettings(const QByteArray& content = {})
        : m_store(writtenFile(m_folder.filePath(QStringLiteral("settings.ini")), content), QSettings::IniFormat)
        , settings(&m_store)
    {
    }

    // Asks the QSettings directly, going past Settings, so it shows what was stored and not the
    // defaults a getter would return.
    QStringList storedKeys() { return m_store.allKeys(); }

private:
    // Runs inside m_store's initializer, so the content is on disk and the file closed before
    // QSettings is given the path. It is static because the object is still being built. With
    // empty content the path comes back with no file behind it.
    static QString writtenFile(const QString& path, const QByteArray& content)
    {
        if (!content.isEmpty()) {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write(content);
        }
        return path;
    }

    // Members are initialized in the order they are declared: the folder gives m_store its path,
    // and m_store gives settings its pointer. Reordering them would use a member before it is
    // built. Destruction runs the other way, so m_store can still write to its folder.
    TemporaryFolder m_folder;
    QSettings m_store;

public:
    Settings settings;
};

} // namespace pellora::test
