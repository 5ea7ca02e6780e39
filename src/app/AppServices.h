#pragma once

#include "store/ModelContainer.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace pellora {

class ChatViewModel;
class MeetingRecordingStatus;
class ModelDownloadService;
class NoteSearchIndex;
class StoreSearchIndexer;
class NoteRetrieval;
class OCRService;
class PhotoOCRRunner;
class Settings;
class TTSService;
class VoiceAgentService;
class WhisperModelService;
class WhisperTranscriptionService;

// Makes the long-lived services; start-up decides when. Tests give fakes.
class ServiceFactory {
public:
    virtual ~ServiceFactory() = default;
    virtual ModelContainerResult openStore() = 0;
    virtual std::unique_ptr<ModelDownloadService> makeModelDownloadService() = 0;
    // The chat's retrieval over the open store; none when the store did not open.
    virtual std::shared_ptr<NoteRetrieval> makeNoteRetrieval(const ModelContainerResult& store) = 0;
    // The chat's view model with its model service over `downloads`, history not yet read.
    virtual std::unique_ptr<ChatViewModel> makeChatViewModel(ModelDownloadService& downloads,
                                                             std::shared_ptr<NoteRetrieval> retrieval) = 0;
    // Posts the launch work to a later turn of the event loop.
    virtual void queueLaunchWork() = 0;
    // The speech services: the speech-model files, spoken prompts, and recording with transcription.
    virtual std::unique_ptr<WhisperModelService> makeWhisperModelService() = 0;
    virtual std::unique_ptr<TTSService> makeTTSService() = 0;
    virtual std::unique_ptr<WhisperTranscriptionService> makeWhisperTranscriptionService() = 0;
};

// The services the app owns for the whole run, created once in start-up order: the settings
// are bound, the store opened, the model download service made, the launch work queued (not
// under the test harness), the chat view model made and its history read at once, then the
// speech-model service, the spoken prompts and the transcription service. A store that fails to
// open only becomes the stored outcome: every service is still created.
//
// The sync status starts right after the model download service, and the desktop search index
// after the chat, filled from the store at once. The voice-note dialogue comes after the speech services it stands on; services
// still to come (the meeting recorder) are created here, after those, as they are built.
class AppServices {
public:
    AppServices(Settings& settings, ServiceFactory& factory, bool runningTests);
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    Settings& settings() const { return m_settings; }
    const ModelContainerResult& store() const { return m_store; }
    bool runningTests() const { return m_runningTests; }
    ModelDownloadService& modelDownloadService() const { return *m_modelDownloadService; }
    ChatViewModel& chatViewModel() const { return *m_chatViewModel; }
    // The chat's retrieval (none when the store did not open).
    const std::shared_ptr<NoteRetrieval>& noteRetrieval() const { return m_noteRetrieval; }
    // The notes the desktop's search finds: filled from the store once the first window is painted
    // (fillSearchIndex), or sooner when something reads it first, then kept current by the main
    // window, or by the indexer while there is none.
    NoteSearchIndex& noteSearchIndex() const { return *m_noteSearchIndex; }
    // Starts filling the desktop search index on a worker if start-up left it to its first reader.
    void fillSearchIndex();
    // None when the store did not open.
    StoreSearchIndexer* searchIndexer() const { return m_searchIndexer.get(); }
    WhisperModelService& whisperModelService() const { return *m_whisperModelService; }
    TTSService& ttsService() const { return *m_ttsService; }
    WhisperTranscriptionService& whisperTranscriptionService() const { return *m_whisperTranscriptionService; }
    // The voice-note dialogue, one for the whole run.
    VoiceAgentService& voiceAgentService() const { return *m_voiceAgentService; }
    // Where the meeting recorder stands, as its owner reports it (idle until then).
    MeetingRecordingStatus& meetingRecording() const { return *m_meetingRecording; }

    // Each time a main window's main content comes on screen: the speech-model state is looked
    // up again (the voice-note control and the settings read it).
    void onMainWindowAppear();

    // Prepares the chat's retrieval index on a worker; called once the first window is painted.
    void warmUpRetrieval();

    // Text recognition of photos, one service and one text run for the whole app (so no more
    // than its two recognitions run at once), made on first use; none when the store did not open.
    OCRService* ocrService();
    PhotoOCRRunner* photoRunner();
    // Once the first window is painted: photos whose runs a quit cut short are read again, so
    // their text becomes searchable. Not under the test harness.
    void resumePhotoRecognition();
    // Once the first window is painted: notes whose passages fell behind their body (a quit or a
    // crash cut a renewal short) are cut again on workers (store/chunking/StalePassages.h).
    void renewStalePassages();

    // Sentences about files start-up could not read and kept aside (the settings, the chat
    // history), for the first window to show once; empty when every file was read.
    QStringList startupNotices() const;

    // The two settings start-up binds; read live, so a change is seen at once.
    bool hasCompletedOnboarding() const;
    QString appearanceMode() const;

private:
    Settings& m_settings;
    bool m_runningTests;
    ModelContainerResult m_store;
    std::unique_ptr<ModelDownloadService> m_modelDownloadService;
    std::shared_ptr<NoteRetrieval> m_noteRetrieval;
    std::unique_ptr<ChatViewModel> m_chatViewModel;
    std::unique_ptr<NoteSearchIndex> m_noteSearchIndex;
    std::unique_ptr<StoreSearchIndexer> m_searchIndexer;
    std::unique_ptr<WhisperModelService> m_whisperModelService;
    std::unique_ptr<TTSService> m_ttsService;
    std::unique_ptr<WhisperTranscriptionService> m_whisperTranscriptionService;
    std::unique_ptr<VoiceAgentService> m_voiceAgentService;
    std::unique_ptr<MeetingRecordingStatus> m_meetingRecording;
    // Last, so the run goes before the service it reads through and both before the store.
    std::unique_ptr<OCRService> m_ocrService;
    std::unique_ptr<PhotoOCRRunner> m_photoRunner;
};

// The app's own services: the shared store, the chat over the on-device model and the store's
// retrieval, the history file at its usual place.
class DefaultServiceFactory : public ServiceFactory {
public:
    explicit DefaultServiceFactory(std::function<void()> launchWork);

    ModelContainerResult openStore() override;
    std::unique_ptr<ModelDownloadService> makeModelDownloadService() override;
    std::shared_ptr<NoteRetrieval> makeNoteRetrieval(const ModelContainerResult& store) override;
    std::unique_ptr<ChatViewModel> makeChatViewModel(ModelDownloadService& downloads,
                                                     std::shared_ptr<NoteRetrieval> retrieval) override;
    void queueLaunchWork() override;
    std::unique_ptr<WhisperModelService> makeWhisperModelService() override;
    std::unique_ptr<TTSService> makeTTSService() override;
    std::unique_ptr<WhisperTranscriptionService> makeWhisperTranscriptionService() override;

private:
    std::function<void()> m_launchWork;
};

} // namespace pellora
