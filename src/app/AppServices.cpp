#include "app/AppServices.h"

#include "app/MeetingRecordingStatus.h"
#include "app/StartupNotices.h"

#include "base/Settings.h"
#include "chat/ChatViewModel.h"
#include "chat/GemmaChatModelService.h"
#include "chat/StoreNoteRetrieval.h"
#include "integrations/NoteSearchIndex.h"
#include "integrations/StoreSearchIndexer.h"
#include "integrations/SyncMonitor.h"
#include "llm/GemmaService.h"
#include "llm/ModelDownloadService.h"
#include "photos/OCRService.h"
#include "photos/PhotoOCRRunner.h"
#include "photos/TesseractTextRecognizer.h"
#include "speech/TTSService.h"
#include "speech/WhisperModelService.h"
#include "speech/WhisperTranscriptionService.h"
#include "speech/voice/VoiceAgentService.h"
#include "store/ModelContext.h"
#include "store/SharedStore.h"
#include "store/chunking/StalePassages.h"

#include <QTimer>

namespace pellora {

AppServices::AppServices(Settings& settings, ServiceFactory& factory, bool runningTests)
    : m_settings(settings)
    , m_runningTests(runningTests)
{
    // 1. The two settings are read live through m_settings; nothing is written.
    // 2. The store, once; a failure is only the outcome.
    m_store = factory.openStore();
    // 3.
    m_modelDownloadService = factory.makeModelDownloadService();
    SyncMonitor::shared();
    // 4. The hot key and the update check wait for the event loop, and never run under tests.
    if (!m_runningTests)
        factory.queueLaunchWork();
    // 5. The chat, its saved conversations read now so the first chat shown already has them.
    m_noteRetrieval = factory.makeNoteRetrieval(m_store);
    m_chatViewModel = factory.makeChatViewModel(*m_modelDownloadService, m_noteRetrieval);
    m_chatViewModel->loadHistory();
    m_noteSearchIndex = std::make_unique<NoteSearchIndex>();
    if (m_store.isOpen()) {
        m_searchIndexer = std::make_unique<StoreSearchIndexer>(m_store.container->mainContext(), *m_noteSearchIndex,
                                                               m_settings);
        // Not before the first paint: the first read fills it (fillSearchIndex, or a search).
        m_searchIndexer->reindexWhenFirstRead();
    }
    // 6. Speech.
    m_whisperModelService = factory.makeWhisperModelService();
    m_ttsService = factory.makeTTSService();
    m_whisperTranscriptionService = factory.makeWhisperTranscriptionService();
    // 7. Voice notes, over the three speech services.
    m_voiceAgentService = std::make_unique<VoiceAgentService>(
        VoiceAgentPorts::over(*m_whisperModelService, *m_whisperTranscriptionService, *m_ttsService));
    // 8. The meeting recorder comes next, from its owner; its state is followed here.
    m_meetingRecording = std::make_unique<MeetingRecordingStatus>();
}

QStringList AppServices::startupNotices() const
{
    return pellora::startupNotices(m_settings.keptAsideFile(), m_chatViewModel->historyKeptAside());
}

void AppServices::onMainWindowAppear()
{
    m_whisperModelService->checkModelAvailability();
}

AppServices::~AppServices()
{
    // The dialogue goes before the services it speaks and records through.
    m_voiceAgentService.reset();
}

OCRService* AppServices::ocrService()
{
    photoRunner();
    return m_ocrService.get();
}

PhotoOCRRunner* AppServices::photoRunner()
{
    if (!m_photoRunner && m_store.isOpen()) {
        m_ocrService = std::make_unique<OCRService>(makeTesseractTextRecognizer());
        m_photoRunner = std::make_unique<PhotoOCRRunner>(m_store.container->mainContext(), *m_ocrService);
    }
    return m_photoRunner.get();
}

void AppServices::resumePhotoRecognition()
{
    if (m_runningTests)
        return;
    if (PhotoOCRRunner* runner = photoRunner())
        runner->resumeUnfinishedRuns();
}

void AppServices::renewStalePassages()
{
    if (m_store.isOpen())
        pellora::renewStalePassages(m_store.container->mainContext());
}

void AppServices::fillSearchIndex()
{
    // Made on a worker; a search of the desktop that comes before its items still finds every note.
    if (m_searchIndexer && m_noteSearchIndex->awaitsFirstRead())
        m_searchIndexer->reindexInBackground();
}

void AppServices::warmUpRetrieval()
{
    if (m_noteRetrieval)
        m_noteRetrieval->warmUp();
}

bool AppServices::hasCompletedOnboarding() const
{
    return m_settings.hasCompletedOnboarding();
}

QString AppServices::appearanceMode() const
{
    return m_settings.appearanceMode();
}

DefaultServiceFactory::DefaultServiceFactory(std::function<void()> launchWork)
    : m_launchWork(std::move(launchWork))
{
}

ModelContainerResult DefaultServiceFactory::openStore()
{
    return sharedModelContainer();
}

std::unique_ptr<ModelDownloadService> DefaultServiceFactory::makeModelDownloadService()
{
    return std::make_unique<ModelDownloadService>();
}

std::shared_ptr<NoteRetrieval> DefaultServiceFactory::makeNoteRetrieval(const ModelContainerResult& store)
{
    if (!store.isOpen())
        return nullptr;
    return std::make_shared<StoreNoteRetrieval>(store.container->mainContext());
}

std::unique_ptr<ChatViewModel> DefaultServiceFactory::makeChatViewModel(ModelDownloadService& downloads,
                                                                        std::shared_ptr<NoteRetrieval> retrieval)
{
    auto chat = std::make_unique<ChatViewModel>(ChatHistoryStore(), std::move(retrieval));
    // No model is loaded yet: the chat loads it the first time it is shown.
    chat->setGemmaService(std::make_shared<GemmaChatModelService>(std::make_shared<GemmaService>(downloads)));
    chat->setModelDownloadService(&downloads);
    return chat;
}

std::unique_ptr<WhisperModelService> DefaultServiceFactory::makeWhisperModelService()
{
    return std::make_unique<WhisperModelService>();
}

std::unique_ptr<TTSService> DefaultServiceFactory::makeTTSService()
{
    return std::make_unique<TTSService>();
}

std::unique_ptr<WhisperTranscriptionService> DefaultServiceFactory::makeWhisperTranscriptionService()
{
    return std::make_unique<WhisperTranscriptionService>();
}

void DefaultServiceFactory::queueLaunchWork()
{
    if (m_launchWork)
        QTimer::singleShot(0, m_launchWork);
}

} // namespace pellora
