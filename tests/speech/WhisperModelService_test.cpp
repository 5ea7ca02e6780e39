// The speech-model service: which folder counts as the model of the selected size, the older
// layout, deleting and measuring, and the download against a loopback model hub.
#include "base/Settings.h"
#include "speech/WhisperModelFile.h"
#include "speech/WhisperModelService.h"
#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace pellora {
namespace {

using test::LoopbackHttpServer;

// Creates the parent folders and replaces an existing file. The file is closed when the function
// returns, so its bytes are on disk for the service to read. A failed ASSERT leaves only this
// helper; the calling test goes on with the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The start of a whisper.cpp model file, enough for the header check, then filler.
QByteArray modelBytes(qsizetype size = 4096)
{
    QByteArray bytes(size, 'x');
    // The format's magic number is a 32-bit value written in little-endian order, so "ggml"
    // appears backwards in the file.
    bytes.replace(0, 4, "lmgg");
    return bytes;
}

// Runs the event loop until the future ends and turns a thrown WhisperModelError into a value; an
// empty result means success. Other exceptions are not caught here, so they still fail the test.
std::optional<WhisperModelError> outcomeOf(QFuture<void> future)
{
    try {
        test::awaitWithEvents(future, "the download");
    } catch (const WhisperModelError& error) {
        return error;
    }
    return std::nullopt;
}

class WhisperModelServiceTest : public ::testing::Test {
protected:
    // The service is built before this body sets the hub address and clears the size, so it has to
    // read both settings when it uses them. They live in the shared settings, which is why the
    // destructor removes them again.
    WhisperModelServiceTest()
        : service(environment())
    {
        Settings::shared().remove(SettingsKey::whisperModelSize);
        Settings::shared().setModelHubHost(server.url("").toString());
    }
    ~WhisperModelServiceTest() override
    {
        Settings::shared().remove(SettingsKey::whisperModelSize);
        Settings::shared().remove(SettingsKey::modelHubHost);
    }

    // Called while the service member is being initialized. The free-space function reads
    // freeBytes at each call, so a test can lower the figure after the service has been built.
    WhisperModelService::Environment environment()
    {
        WhisperModelService::Environment environment;
        environment.documentsFolder = documents();
        environment.cacheFolder = folder.filePath(QStringLiteral("cache"));
        environment.availableBytes = [this](const QString&) { return freeBytes; };
        return environment;
    }

    QString documents() const { return folder.filePath(QStringLiteral("Documents")); }
    QString repository() const { return QDir(documents()).filePath(WhisperModelFile::repositoryFolderPath()); }
    QString variant(WhisperModelSize size) const
    {
        return QDir(repository()).filePath(WhisperModelFile::variantFolderName(size));
    }
    QString older(WhisperModelSize size) const
    {
        return QDir(documents()).filePath(WhisperModelFile::olderFolderPrefix + rawValue(size));
    }
    // Puts a small file with a valid header exactly where a finished download would leave it.
    void placeModel(WhisperModelSize size)
    {
        writeFile(QDir(variant(size)).filePath(WhisperModelFile::fileName(size)), modelBytes());
    }
    static QByteArray hubPath(WhisperModelSize size) { return '/' + WhisperModelFile::hubPath(size).toUtf8(); }

    test::TemporaryFolder folder;
    LoopbackHttpServer server;
    // One tebibyte, so the room check passes unless a test lowers it.
    std::optional<qint64> freeBytes = qint64(1) << 40;
    // Declared last because environment() uses the temporary folder, which must exist by then.
    WhisperModelService service;
};

// Anything but an exact "small.en" selects tiny: an unset value, an unknown size such as
// "base.en", and even "Small.en" with a capital.
TEST_F(WhisperModelServiceTest, SizeSettingReadsOnlyTheTwoExactRawValues)
{
    const std::vector<std::pair<QString, WhisperModelSize>> cases{
        {QStringLiteral("small.en"), WhisperModelSize::small}, {QStringLiteral("tiny.en"), WhisperModelSize::tiny},
        {QStringLiteral("base.en"), WhisperModelSize::tiny},   {QStringLiteral("Small.en"), WhisperModelSize::tiny},
    };
    EXPECT_EQ(service.selectedModelSize(), WhisperModelSize::tiny) << "missing setting";
    for (const auto& [stored, expected] : cases) {
        Settings::shared().setValue(SettingsKey::whisperModelSize, stored);
        EXPECT_EQ(service.selectedModelSize(), expected) << stored.toStdString();
    }
    // The parser itself reports an unknown value as empty. The fallback to tiny is added by the
    // service's getter.
    EXPECT_EQ(whisperModelSizeFromRawValue(QStringLiteral("small.en")), WhisperModelSize::small);
    EXPECT_EQ(whisperModelSizeFromRawValue(QStringLiteral("Small.en")), std::nullopt);
}

TEST_F(WhisperModelServiceTest, SwitchingSizeFollowsWhatIsOnDisk)
{
    placeModel(WhisperModelSize::tiny);
    EXPECT_TRUE(service.checkModelAvailability());
    EXPECT_EQ(service.downloadedModelFolder(), variant(WhisperModelSize::tiny));

    // Changing the size looks at the disk again on its own, with no call to
    // checkModelAvailability(). The tiny model is still there, but it does not make the small size
    // ready, and switching back finds it at once.
    service.setSelectedModelSize(WhisperModelSize::small);
    EXPECT_FALSE(service.isModelReady());
    EXPECT_EQ(service.downloadedModelFolder(), std::nullopt);
    EXPECT_EQ(Settings::shared().value(SettingsKey::whisperModelSize).toString(), QStringLiteral("small.en"));

    service.setSelectedModelSize(WhisperModelSize::tiny);
    EXPECT_TRUE(service.isModelReady());
    EXPECT_EQ(service.downloadedModelFolder(), variant(WhisperModelSize::tiny));
}

TEST_F(WhisperModelServiceTest, OnlyAWholeCheckedModelFileMakesAFolderReady)
{
    // Each file fails in its own way: the partial one has the right header but not the right
    // ending, and "other.bin" has the right ending but a foreign header. A folder needs one file
    // that passes both tests.
    const QString tiny = variant(WhisperModelSize::tiny);
    // What an interrupted or foreign download could leave: no file with the model header.
    writeFile(QDir(tiny).filePath(QStringLiteral("ggml-tiny.en.bin.partial")), modelBytes());
    writeFile(QDir(tiny).filePath(QStringLiteral("config.json")), "{}");
    writeFile(QDir(tiny).filePath(QStringLiteral("other.bin")), "GGUF and more");
    EXPECT_EQ(service.locateModelFolder(), std::nullopt);
    EXPECT_FALSE(service.checkModelAvailability());

    // The leftovers stay beside the good file, so they must not disqualify the folder.
    writeFile(QDir(tiny).filePath(WhisperModelFile::fileName(WhisperModelSize::tiny)), modelBytes());
    EXPECT_EQ(service.locateModelFolder(), tiny);
}

TEST_F(WhisperModelServiceTest, FolderSearchRules)
{
    // Only the older folder: it is not looked at while the repository folder is missing.
    QDir().mkpath(older(WhisperModelSize::tiny));
    EXPECT_EQ(service.locateModelFolder(), std::nullopt);
    // With no model found, this gives the folder that a download would fill, while
    // locateModelFolder() stays empty.
    EXPECT_EQ(service.modelFolderURL(), variant(WhisperModelSize::tiny));

    // With the repository folder present and nothing in it qualifying, the older folder counts,
    // empty as it is.
    QDir().mkpath(QDir(repository()).filePath(QStringLiteral("openai_whisper-tiny.en")));
    EXPECT_EQ(service.locateModelFolder(), older(WhisperModelSize::tiny));

    // A suffixed variant name qualifies for its size; another size's folder never does.
    const QString suffixed = QDir(repository()).filePath(QStringLiteral("openai_whisper-tiny.en_custom"));
    // The empty "openai_whisper-tiny.en" folder still exists, so the search has to go past a
    // folder whose name fits but which holds no model. A match in the repository also wins over
    // the older folder that counted a moment ago.
    writeFile(QDir(suffixed).filePath(QStringLiteral("ggml-tiny.en.bin")), modelBytes());
    EXPECT_EQ(service.locateModelFolder(), suffixed);
    // Written straight to the settings, not through the service, so the search must read the size
    // anew. Both the repository and the older layout hold only tiny folders at this point.
    Settings::shared().setWhisperModelSize(QStringLiteral("small.en"));
    EXPECT_EQ(service.locateModelFolder(), std::nullopt);
}

TEST_F(WhisperModelServiceTest, AFileNamedLikeTheSizeEndsTheSearchAtTheOlderFolder)
{
    QDir().mkpath(repository());
    // The name contains "tiny.en" and so fits the size, but the entry is a plain file and cannot
    // hold a model.
    writeFile(QDir(repository()).filePath(QStringLiteral("notes-tiny.en.txt")), "not a folder");
    QDir().mkpath(older(WhisperModelSize::tiny));
    // Whether the model folder is reached depends on the listing order; the file alone, though,
    // never counts as the model.
    EXPECT_EQ(service.locateModelFolder(), older(WhisperModelSize::tiny));
}

TEST_F(WhisperModelServiceTest, ModelFolderFallsBackWhenTheKnownFolderGoes)
{
    placeModel(WhisperModelSize::tiny);
    ASSERT_TRUE(service.checkModelAvailability());
    // Removed without the service's knowledge. Asking for the folder looks at the disk again,
    // while the ready flag keeps the result of the last check.
    ASSERT_TRUE(QDir(variant(WhisperModelSize::tiny)).removeRecursively());
    EXPECT_EQ(service.modelFolderURL(), variant(WhisperModelSize::tiny)) << "the download's target";
    EXPECT_TRUE(service.isModelReady()) << "the state changes only at the next check";
}

TEST_F(WhisperModelServiceTest, DeleteRemovesOnlyTheSelectedSizeAndResets)
{
    EXPECT_EQ(service.deleteModel(), std::nullopt) << "nothing on disk is not a failure";
    EXPECT_FALSE(service.isModelReady());
    EXPECT_EQ(service.downloadStatusMessage(), QString());

    placeModel(WhisperModelSize::tiny);
    placeModel(WhisperModelSize::small);
    ASSERT_TRUE(service.checkModelAvailability());
    // The one file in the folder has 4096 bytes. After the deletion the same call gives 0, since a
    // folder that does not exist measures as empty and is not an error.
    EXPECT_GT(WhisperModelService::folderSize(variant(WhisperModelSize::tiny)), 4000);
    EXPECT_EQ(service.deleteModel(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(variant(WhisperModelSize::tiny)));
    // The small model was placed so that a deletion reaching beyond the selected size would show.
    EXPECT_TRUE(QFileInfo::exists(variant(WhisperModelSize::small)));
    EXPECT_FALSE(service.isModelReady());
    EXPECT_EQ(service.downloadedModelFolder(), std::nullopt);
    EXPECT_EQ(WhisperModelService::folderSize(variant(WhisperModelSize::tiny)), 0);
}

TEST_F(WhisperModelServiceTest, FolderSizeCountsHiddenAndNestedFiles)
{
    const QString root = folder.filePath(QStringLiteral("measure"));
    writeFile(QDir(root).filePath(QStringLiteral("a.bin")), QByteArray(100, 'a'));
    writeFile(QDir(root).filePath(QStringLiteral(".hidden")), QByteArray(10, 'h'));
    writeFile(QDir(root).filePath(QStringLiteral("inner.mlmodelc/weights")), QByteArray(1000, 'w'));
    // 100 + 10 + 1000 bytes. Qt's directory listing leaves out hidden files unless asked, so
    // without that the sum would be 1100; without going into subfolders it would be 110.
    EXPECT_EQ(WhisperModelService::folderSize(root), 1110);
}

TEST_F(WhisperModelServiceTest, DownloadPlacesTheModelAndReportsEachStep)
{
    LoopbackHttpServer::Route route;
    route.body = modelBytes(300'000);
    route.headers.insert("ETag", "\"m1\"");
    server.setRoute(hubPath(WhisperModelSize::tiny), route);

    std::vector<QString> statuses;
    // Connected before the download starts, because the first status may be set within the call
    // itself.
    QObject::connect(&service, &WhisperModelService::downloadStatusMessageChanged,
                     [&] { statuses.push_back(service.downloadStatusMessage()); });
    QFuture<void> download = service.downloadModel();
    EXPECT_TRUE(service.isDownloading());
    // While one download runs, another call gets a finished future and starts nothing, so it does
    // not report the outcome of the running one.
    EXPECT_TRUE(service.downloadModel().isFinished()) << "a second call returns at once";

    EXPECT_EQ(outcomeOf(download), std::nullopt);
    // The number of progress reports depends on how the data arrives, so only the first three and
    // the last message are checked.
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(statuses[0], QStringLiteral("Preparing download..."));
    EXPECT_EQ(statuses[1], QStringLiteral("Downloading model..."));
    EXPECT_TRUE(statuses[2].startsWith(QStringLiteral("Downloading... "))) << statuses[2].toStdString();
    EXPECT_EQ(statuses.back(), QStringLiteral("Download complete"));

    // Reports still travelling after the end must not overwrite the outcome.
    test::processEventsUntil([] { return false; }, 200);
    EXPECT_EQ(service.downloadStatusMessage(), QStringLiteral("Download complete"));
    EXPECT_EQ(service.downloadProgress(), 1.0);
    EXPECT_TRUE(service.isModelReady());
    EXPECT_FALSE(service.isDownloading());
    EXPECT_EQ(service.downloadedModelFolder(), variant(WhisperModelSize::tiny));
    EXPECT_EQ(service.locateModelFolder(), variant(WhisperModelSize::tiny));
    EXPECT_EQ(QFileInfo(QDir(variant(WhisperModelSize::tiny)).filePath(QStringLiteral("ggml-tiny.en.bin"))).size(),
              300'000);
}

TEST_F(WhisperModelServiceTest, ABrokenDownloadIsNeverReadyAndResumesNextTime)
{
    const QByteArray body = modelBytes(200'000);
    LoopbackHttpServer::Route broken;
    broken.body = body;
    broken.headers.insert("ETag", "\"m1\"");
    // The connection breaks after 50,000 of 200,000 bytes, which leaves a partial file for the
    // second attempt to continue.
    broken.dropAfterBytes = 50'000;
    server.setRoute(hubPath(WhisperModelSize::tiny), broken);

    const std::optional<WhisperModelError> failure = outcomeOf(service.downloadModel());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), WhisperModelError::Kind::downloadFailed);
    EXPECT_TRUE(failure->errorDescription().startsWith(QStringLiteral("Failed to download Whisper model: ")));
    // The status line carries the bare message after its own prefix, not errorDescription(), which
    // has a different prefix.
    EXPECT_EQ(service.downloadStatusMessage(), QStringLiteral("Download failed: ") + failure->message());
    EXPECT_EQ(service.downloadProgress(), 0.0);
    EXPECT_FALSE(service.isDownloading());
    ASSERT_TRUE(service.error());
    EXPECT_FALSE(service.checkModelAvailability()) << "a partial download is never a model";

    LoopbackHttpServer::Route whole;
    whole.body = body;
    // The same ETag tells the downloader that the file on the hub is unchanged, so the bytes
    // already held still belong to it and the rest can be appended.
    whole.headers.insert("ETag", "\"m1\"");
    server.setRoute(hubPath(WhisperModelSize::tiny), whole);
    EXPECT_EQ(outcomeOf(service.downloadModel()), std::nullopt);
    EXPECT_EQ(service.error(), std::nullopt) << "cleared when a download starts";
    EXPECT_TRUE(service.isModelReady());
    const QList<LoopbackHttpServer::RecordedRequest> requests = server.requests();
    ASSERT_GE(requests.size(), 2);
    // A Range header shows that the last request asked for part of the file and did not start
    // over.
    EXPECT_TRUE(requests.last().headers.value("range").startsWith("bytes=")) << "the second attempt resumes";
}

TEST_F(WhisperModelServiceTest, AFileWithoutTheModelHeaderIsRejected)
{
    LoopbackHttpServer::Route route;
    route.body = QByteArray(10'000, 'h'); // an error page, say
    server.setRoute(hubPath(WhisperModelSize::tiny), route);
    // The transfer itself succeeds; it is the header check that fails it. Nothing may appear under
    // the final file name, or a later check could take it for a model.
    ASSERT_TRUE(outcomeOf(service.downloadModel()));
    EXPECT_FALSE(service.checkModelAvailability());
    EXPECT_FALSE(QFileInfo::exists(QDir(variant(WhisperModelSize::tiny)).filePath(QStringLiteral("ggml-tiny.en.bin"))));
}

TEST_F(WhisperModelServiceTest, TooLittleRoomFailsInTheStatusLine)
{
    // The room check comes before any network traffic, which is why no route is set up and the
    // server must have seen no request.
    freeBytes = 1000;
    const std::optional<WhisperModelError> failure = outcomeOf(service.downloadModel());
    ASSERT_TRUE(failure);
    EXPECT_TRUE(service.downloadStatusMessage().startsWith(QStringLiteral("Download failed: ")));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(WhisperModelServiceText, ProgressPercentIsCutTowardZero)
{
    EXPECT_EQ(WhisperModelService::progressStatusMessage(0.42), QStringLiteral("Downloading... 42%"));
    // Rounding would show 100% while data is still to come; cutting keeps 0.999 at 99%.
    EXPECT_EQ(WhisperModelService::progressStatusMessage(0.999), QStringLiteral("Downloading... 99%"));
    EXPECT_EQ(WhisperModelService::progressStatusMessage(0.0), QStringLiteral("Downloading... 0%"));
}

// The kinds that carry a detail append it after a fixed opening, while modelNotFound() takes none
// and stands alone.
TEST(WhisperModelErrorTest, Sentences)
{
    EXPECT_EQ(WhisperModelError::downloadFailed(QStringLiteral("x")).errorDescription(),
              QStringLiteral("Failed to download Whisper model: x"));
    EXPECT_EQ(WhisperModelError::initializationFailed(QStringLiteral("y")).errorDescription(),
              QStringLiteral("Failed to initialize Whisper model: y"));
    EXPECT_EQ(WhisperModelError::modelNotFound().errorDescription(), QStringLiteral("Whisper model not found"));
}

} // namespace
} // namespace pellora
