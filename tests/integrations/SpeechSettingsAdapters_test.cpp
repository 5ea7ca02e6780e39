// The Voice tab's adapters over the real speech-model service and spoken prompts.
#include "base/Settings.h"
#include "integrations/TTSServiceVoices.h"
#include "integrations/WhisperModelServiceControls.h"
#include "platform/SilentAudioOutput.h"
#include "speech/TTSService.h"
#include "speech/WhisperModelFile.h"
#include "speech/WhisperModelService.h"
#include "support/EventLoop.h"
#include "support/ScriptedSynthesisEngine.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace pellora {
namespace {

TEST(WhisperModelServiceControlsTest, ShowsTheSelectedSizeAndItsFolder)
{
    // These settings are shared by the whole process. Removing the key first makes the default,
    // "tiny.en", visible whatever ran earlier; removing it again at the end keeps "small.en" from
    // reaching later tests.
    Settings::shared().remove(SettingsKey::whisperModelSize);
    test::TemporaryFolder folder;
    WhisperModelService::Environment environment;
    environment.documentsFolder = folder.path();
    environment.cacheFolder = folder.filePath(QStringLiteral("cache"));
    WhisperModelService service(environment);
    WhisperModelServiceControls controls(service);
    int changes = 0;
    QObject::connect(&controls, &SpeechModelControls::stateChanged, [&] { ++changes; });

    EXPECT_EQ(controls.selectedModelSize(), QStringLiteral("tiny.en"));
    // With no model on disk the size is an empty optional rather than 0.
    EXPECT_EQ(controls.downloadedModelBytes(), std::nullopt);

    // The service looks for a model in a folder per variant below the documents folder, so the
    // file has to be placed under exactly these names to be found.
    const QString variant = QDir(folder.path()).filePath(WhisperModelFile::repositoryFolderPath() + u'/'
                                                         + WhisperModelFile::variantFolderName(WhisperModelSize::small));
    ASSERT_TRUE(QDir().mkpath(variant));
    QFile model(QDir(variant).filePath(WhisperModelFile::fileName(WhisperModelSize::small)));
    ASSERT_TRUE(model.open(QIODevice::WriteOnly));
    // 4 leading bytes and 996 of filler make the 1000 bytes that downloadedModelBytes must report
    // below.
    model.write(QByteArray("lmgg") + QByteArray(996, 'x'));
    model.close();

    // The small model is put on disk while the tiny one is still selected. Switching the selection
    // alone must therefore write the setting, find the file and signal a change.
    controls.setSelectedModelSize(QStringLiteral("small.en"));
    EXPECT_EQ(Settings::shared().whisperModelSize(), QStringLiteral("small.en"));
    EXPECT_TRUE(controls.isModelReady());
    EXPECT_GT(changes, 0);
    EXPECT_EQ(controls.downloadedModelBytes(), 1000);
    EXPECT_EQ(controls.deleteModel(), std::nullopt);
    EXPECT_FALSE(controls.isModelReady());
    Settings::shared().remove(SettingsKey::whisperModelSize);
}

TEST(TTSServiceVoicesTest, ListsTheEnglishVoicesAndSpeaksTheTestSentence)
{
    using Q = SpeechVoice::Quality;
    // The list is chosen to show both filtering and order. Dora is premium but German, so she is
    // left out; Zoe is premium and comes before Alex, although the engine names Alex first.
    auto engine = std::make_shared<test::ScriptedSynthesisEngine>(std::vector<SpeechVoice>{
        {QStringLiteral("a"), QStringLiteral("Alex"), QStringLiteral("en-us"), Q::standard},
        {QStringLiteral("z"), QStringLiteral("Zoe"), QStringLiteral("en-gb"), Q::premium},
        {QStringLiteral("d"), QStringLiteral("Dora"), QStringLiteral("de"), Q::premium}});
    // The test and the audio output share this clock, so speech moves forward only as the test
    // advances it and no real sound or real playing time is needed.
    auto clock = std::make_shared<VirtualAudioClock>();
    TTSService service(TTSService::Environment{engine, [clock] { return std::make_unique<SilentAudioOutput>(clock); }});
    TTSServiceVoices voices(service);

    const QList<VoiceCatalog::Voice> listed = voices.availableVoices();
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].name, QStringLiteral("Zoe"));
    EXPECT_EQ(listed[0].quality, VoiceCatalog::Quality::premium);
    EXPECT_EQ(listed[1].identifier, QStringLiteral("a"));

    std::vector<bool> speaking;
    // The state is read inside the handler, which records what a listener would see at the moment
    // of each signal.
    QObject::connect(&voices, &VoiceCatalog::isSpeakingChanged, [&] { speaking.push_back(voices.isSpeaking()); });
    voices.speak(QStringLiteral("Test"));
    EXPECT_TRUE(voices.isSpeaking());
    // At most 200 steps of 0.05, or 10 in virtual time, so speech that never ends fails the check
    // below instead of hanging the test.
    for (int i = 0; i < 200 && voices.isSpeaking(); ++i) {
        clock->advance(0.05);
        // The predicate is never true, so each round gives the event loop its full slice to handle
        // what the clock step set off.
        test::processEventsUntil([] { return false; }, 10);
    }
    // Exactly one start and one end: a repeated signal with an unchanged state would add an entry
    // and fail here.
    EXPECT_EQ(speaking, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace pellora
