// The chat-model download against a loopback server: whole downloads, cancel and resume with
// Range/If-Range, servers that will not continue, bad answers, the free-space gate, and a
// destination that cannot take the file. The old model must survive every failure.
#include "base/Settings.h"
#include "llm/ModelDownloadService.h"
#include "support/EventLoop.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <vector>

namespace pellora {
namespace {

using test::LoopbackHttpServer;

// How a download call ended: nothing when it succeeded.
std::optional<ModelDownloadFailure> outcomeOf(QFuture<void> future)
{
    // Waiting on the future throws the failure stored in it. A ModelDownloadFailure becomes the
    // return value, and an exception of another type passes through and fails the test. Events
    // have to be processed meanwhile, since Qt's network signals would not be delivered to a
    // blocked thread.
    try {
        test::awaitWithEvents(future, "the download");
    } catch (const ModelDownloadFailure& failure) {
        return failure;
    }
    return std::nullopt;
}

// Lower-case hexadecimal. The tests compare these digests instead of the bodies, so a mismatch
// prints 64 characters and not megabytes of noise.
QByteArray sha256(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(); }

// Returns a marker text for a file that cannot be opened, which keeps a missing model from passing
// as an empty one.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Creates the parent folder first, because tests place an old model or a resume record before the
// service has made its folders.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A model-looking file: the GGUF magic, then reproducible noise.
QByteArray fakeModel(qsizetype size, quint32 seed)
{
    // The loop below sets each byte, so the buffer need not be cleared first. The same size and
    // seed give the same bytes, which lets a test rebuild a body instead of keeping it.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char& byte : bytes)
        byte = static_cast<char>(generator.bounded(256));
    // Overwrites the first four bytes in place, so the length stays as asked. The size must
    // therefore be at least 4.
    bytes.replace(0, 4, "GGUF");
    return bytes;
}

// Appends what the getter reads each time the signal fires, for the lifetime of the service.
template <typename T>
void recordEachChange(ModelDownloadService& service, void (ModelDownloadService::*changed)(),
                      T (ModelDownloadService::*read)() const, std::vector<T>& seen)
{
    // The value is read through the member pointer at the moment the signal fires. The list thus
    // shows what a listener would see then, including repeated values, and not just the final
    // state.
    QObject::connect(&service, changed, [&service, read, &seen] { seen.push_back((service.*read)()); });
}

// Each test has its own server and folder, and the hub setting points at that server while the
// test runs. The services get their folders and their idea of free space from environment, so a
// test steers them through routes, settings and freeBytes without touching the user's own files.
class ModelDownloadServiceTest : public ::testing::Test {
protected:
    // The members exist before this body runs, so the server already has its address when it is
    // written to the settings.
    ModelDownloadServiceTest()
    {
        Settings::shared().setModelHubHost(server.url("").toString());
    }
    // The settings are shared by the whole process, so the loopback address must not outlast the
    // server it belongs to.
    ~ModelDownloadServiceTest() override { Settings::shared().remove(SettingsKey::modelHubHost); }

    // The callback reads freeBytes when it is called, not when the environment is made. A test can
    // therefore change the room available while a service is at work, and it can look up which
    // folders were measured.
    ModelDownloadService::Environment environment()
    {
        ModelDownloadService::Environment environment;
        environment.documentsFolder = folder.filePath(QStringLiteral("Documents"));
        environment.cacheFolder = folder.filePath(QStringLiteral("cache"));
        environment.availableBytes = [this](const QString& folderPath) {
            measuredFolders.push_back(folderPath);
            return freeBytes;
        };
        return environment;
    }

    // The environment with its files in a folder of one case of a table.
    ModelDownloadService::Environment environmentIn(const test::TemporaryFolder& caseFolder)
    {
        // Gives each row its own folders, so a partial file, record or model of one row cannot
        // influence the next. The free-space callback stays that of the fixture.
        auto env = environment();
        env.documentsFolder = caseFolder.filePath(QStringLiteral("Documents"));
        env.cacheFolder = caseFolder.filePath(QStringLiteral("cache"));
        return env;
    }

    static QByteArray modelPath() { return '/' + ModelDownloadService::modelHubPath.toUtf8(); }

    // An empty tag leaves the header out altogether, which is how tests play a server without a
    // validator.
    LoopbackHttpServer::Route modelRoute(const QByteArray& body, const QByteArray& entityTag = "\"v1\"")
    {
        LoopbackHttpServer::Route route;
        route.body = body;
        if (!entityTag.isEmpty())
            route.headers.insert("ETag", entityTag);
        return route;
    }

    // Starts a download that the server holds after half the file, then cancels it there.
    void downloadHalfAndCancel(ModelDownloadService& service, const QByteArray& body)
    {
        // The stages depend on their order: the server stops at half, the service is seen to have
        // taken in exactly that many bytes, and then the download is cancelled. Cancelling earlier
        // would leave a partial file of unpredictable size. For a body of 2,097,157 bytes the half
        // is 1,048,578, rounded down.
        auto route = modelRoute(body);
        route.stallAfterBytes = body.size() / 2;
        server.setRoute(modelPath(), route);
        QFuture<void> future = service.downloadModel();
        ASSERT_TRUE(test::processEventsUntil([&] { return service.downloadedBytes() == body.size() / 2; }));
        service.cancelDownload();
        const auto failure = outcomeOf(future);
        ASSERT_TRUE(failure.has_value());
        ASSERT_TRUE(failure->isCancellation()) << failure->message().toStdString();
        // Released after the cancellation has been confirmed, so the held half of the body cannot
        // slip into the download that is being cancelled.
        server.releaseStalledConnections();
    }

    LoopbackHttpServer server;
    test::TemporaryFolder folder;
    // Far above the 4.7 GB a download asks for at its start, so tests that are not about storage
    // pass that gate. An empty value means that the room is unknown.
    std::optional<qint64> freeBytes = 10'000'000'000;
    std::vector<QString> measuredFolders;
};

TEST_F(ModelDownloadServiceTest, DownloadsTheWholeFileIntoTheDocumentsFolder)
{
    // 3,145,745 bytes, large enough to arrive in several reads and not a round number, so the last
    // piece is a short one.
    const QByteArray body = fakeModel(3 * 1024 * 1024 + 17, 1);
    server.setRoute(modelPath(), modelRoute(body));
    ModelDownloadService service(environment());
    std::vector<double> progress;
    recordEachChange(service, &ModelDownloadService::downloadProgressChanged,
                     &ModelDownloadService::downloadProgress, progress);
    std::vector<bool> downloading;
    recordEachChange(service, &ModelDownloadService::isDownloadingChanged,
                     &ModelDownloadService::isDownloading, downloading);

    const auto failure = outcomeOf(service.downloadModel());

    ASSERT_FALSE(failure.has_value()) << failure->message().toStdString();
    EXPECT_EQ(sha256(fileBytes(service.modelFilePath())), sha256(body));
    EXPECT_EQ(QFileInfo(service.modelFilePath()).absolutePath(), folder.filePath(QStringLiteral("Documents")));
    EXPECT_TRUE(service.isModelReady());
    EXPECT_FALSE(service.isDownloading());
    // Exactly two changes, on and off. An extra signal in between would make a display flicker.
    EXPECT_EQ(downloading, (std::vector<bool>{true, false}));
    EXPECT_EQ(service.downloadProgress(), 1.0);
    EXPECT_EQ(service.downloadedBytes(), body.size());
    EXPECT_EQ(service.totalBytes(), body.size());
    EXPECT_FALSE(service.error().has_value());
    ASSERT_FALSE(progress.empty());
    // Progress may repeat a value but must not go back, even when the finished file is checked and
    // moved.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_FALSE(QFileInfo::exists(service.partialFilePath()));
    EXPECT_FALSE(QFileInfo::exists(service.resumeDataURL().toLocalFile()));
    // Room is measured where the partial file grows: before the start and when the answer arrives.
    ASSERT_FALSE(measuredFolders.empty());
    for (const QString& measured : measuredFolders)
        EXPECT_EQ(measured, folder.filePath(QStringLiteral("cache")));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].path, modelPath());
    // With nothing to resume the request has to ask for the whole file; a Range header here would
    // mean that a record had been invented.
    EXPECT_FALSE(requests[0].headers.contains("range"));
    EXPECT_EQ(service.modelFileSize(), std::optional<qint64>(body.size()));
}

TEST_F(ModelDownloadServiceTest, ResumesACancelledDownloadWithRangeAndIfRange)
{
    const QByteArray body = fakeModel(2 * 1024 * 1024 + 5, 2);
    const qint64 half = body.size() / 2;
    ModelDownloadService service(environment());
    downloadHalfAndCancel(service, body);

    EXPECT_FALSE(service.isDownloading());
    EXPECT_FALSE(service.error().has_value());
    EXPECT_TRUE(QFileInfo::exists(service.resumeDataURL().toLocalFile()));
    // The partial file holds exactly the bytes that were counted. The resumed request starts from
    // this size, so a byte more or less would shift the rest of the model.
    EXPECT_EQ(QFileInfo(service.partialFilePath()).size(), half);
    EXPECT_FALSE(QFileInfo::exists(service.modelFilePath()));

    // Replaces the route that stops at half; otherwise the second attempt would stall as well.
    server.setRoute(modelPath(), modelRoute(body));
    // The checks that follow run before events are processed again, so they show what the call
    // itself has done: it has taken up the record and restored the figures before an answer could
    // arrive.
    QFuture<void> resumed = service.downloadModel();
    // The resume record is used once, and the figures of the interrupted download stand.
    EXPECT_FALSE(QFileInfo::exists(service.resumeDataURL().toLocalFile()));
    EXPECT_EQ(service.downloadedBytes(), half);
    EXPECT_DOUBLE_EQ(service.downloadProgress(), double(half) / double(body.size()));
    const auto failure = outcomeOf(resumed);

    ASSERT_FALSE(failure.has_value()) << failure->message().toStdString();
    EXPECT_EQ(sha256(fileBytes(service.modelFilePath())), sha256(body));
    EXPECT_EQ(service.downloadedBytes(), body.size());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    // The range has an open end, here bytes=1048578-, and its first byte is the one after the
    // 1,048,578 already stored, because positions count from 0.
    EXPECT_EQ(requests[1].headers.value("range"), "bytes=" + QByteArray::number(half) + '-');
    // The tag goes out with its quotation marks. With If-Range the server sends the rest if the
    // file still has this tag, and otherwise the whole file with status 200.
    EXPECT_EQ(requests[1].headers.value("if-range"), QByteArray("\"v1\""));
    EXPECT_FALSE(QFileInfo::exists(service.resumeDataURL().toLocalFile()));
}

TEST_F(ModelDownloadServiceTest, StartsFromZeroWhenTheServerWillNotContinue)
{
    struct Case {
        const char* what;
        bool honourRange;
        QByteArray secondBody;
        QByteArray secondTag;
    };
    // In both rows the resumed request gets a 200, once because the server ignores ranges and once
    // because the tag no longer matches. The second body is 897 bytes longer, so old figures
    // carried over would be noticed.
    const QByteArray body = fakeModel(1024 * 1024 + 3, 3);
    const Case cases[] = {
        {"server ignores Range and sends 200", false, body, "\"v1\""},
        {"file changed: If-Range fails, 200 with the new file", true, fakeModel(1024 * 1024 + 900, 4), "\"v2\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TemporaryFolder caseFolder;
        ModelDownloadService service(environmentIn(caseFolder));
        // The server keeps its list of requests across the rows, so each row counts from where the
        // previous one ended.
        const qsizetype before = server.requests().size();
        downloadHalfAndCancel(service, body);

        auto route = modelRoute(c.secondBody, c.secondTag);
        route.honourRange = c.honourRange;
        server.setRoute(modelPath(), route);
        const auto failure = outcomeOf(service.downloadModel());

        ASSERT_FALSE(failure.has_value()) << failure->message().toStdString();
        EXPECT_EQ(sha256(fileBytes(service.modelFilePath())), sha256(c.secondBody));
        EXPECT_EQ(service.downloadedBytes(), c.secondBody.size());
        EXPECT_EQ(service.totalBytes(), c.secondBody.size());
        const auto requests = server.requests();
        // Two requests: the interrupted one and the attempt to resume. The 200 already carries the
        // whole file, so it is written from the start and no third request is needed.
        ASSERT_EQ(requests.size(), before + 2);
        EXPECT_TRUE(requests.last().headers.contains("range"));
    }
}

TEST_F(ModelDownloadServiceTest, APartialAnswerThatDoesNotContinueThePartialFileIsRefused)
{
    const QByteArray body = fakeModel(1024 * 1024 + 7, 17);
    ModelDownloadService service(environment());
    downloadHalfAndCancel(service, body);
    // Taken after the interrupted download, so index before is the attempt to resume and before +
    // 1 is the request that follows its refusal.
    const qsizetype before = server.requests().size();

    // A server that answers every request with the whole file labelled as a 206 from byte 0.
    auto route = modelRoute(body);
    route.honourRange = false;
    route.status = 206;
    // The last position is inclusive: a body of 1,048,583 bytes is labelled 0-1048582/1048583. The
    // partial file already has 524,291 bytes, so an answer that begins at 0 does not continue it,
    // and appending it would damage the model.
    route.headers.insert("Content-Range", "bytes 0-" + QByteArray::number(body.size() - 1) + '/'
                                              + QByteArray::number(body.size()));
    server.setRoute(modelPath(), route);
    const auto failure = outcomeOf(service.downloadModel());

    ASSERT_FALSE(failure.has_value()) << failure->message().toStdString();
    EXPECT_EQ(sha256(fileBytes(service.modelFilePath())), sha256(body));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), before + 2) << "the refused answer is followed by one fresh request";
    EXPECT_TRUE(requests[before].headers.contains("range"));
    // The fresh request gets the very same 206 from byte 0. This time it is accepted, because the
    // service now also starts at 0.
    EXPECT_FALSE(requests[before + 1].headers.contains("range"));
}

TEST_F(ModelDownloadServiceTest, APartialAnswerOfAnotherVersionRestartsFromZeroInsteadOfSplicing)
{
    // Version B has the same size as version A, so only the validator tells them apart.
    const QByteArray versionA = fakeModel(1024 * 1024 + 9, 31);
    // A file spliced from the two versions would have the expected length and the right first four
    // bytes, so neither check would notice it. The digest of the finished file does.
    const QByteArray versionB = fakeModel(1024 * 1024 + 9, 32);
    struct Case {
        const char* what;
        QByteArray tag;          // what the server now answers with
        QByteArray lastModified; // what the server now answers with
    };
    // The first attempt was given the tag "v1". The answer must repeat that tag to count as the
    // same version: another tag, none, or a date in its place does not confirm it.
    const Case cases[] = {
        {"another entity tag", "\"v2\"", {}},
        {"no validator at all", {}, {}},
        {"a date where a tag was sent", {}, "Tue, 01 Jul 2025 10:00:00 GMT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TemporaryFolder caseFolder;
        ModelDownloadService service(environmentIn(caseFolder));
        downloadHalfAndCancel(service, versionA);
        const qsizetype before = server.requests().size();

        // A server (or a proxy) that ignores If-Range: every Range gets a 206 of what it holds now.
        auto route = modelRoute(versionB, c.tag);
        if (!c.lastModified.isEmpty())
            route.headers.insert("Last-Modified", c.lastModified);
        // Makes the server send the rest of version B although If-Range names version A, so the
        // decision is left to the service.
        route.honourIfRange = false;
        server.setRoute(modelPath(), route);
        const auto failure = outcomeOf(service.downloadModel());

        ASSERT_FALSE(failure.has_value()) << failure->message().toStdString();
        EXPECT_EQ(sha256(fileBytes(service.modelFilePath())), sha256(versionB)) << "version B, whole";
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 2) << "the spliced answer is followed by one fresh request";
        // The service did ask correctly; the mismatch is found in the answer, after which it drops
        // the first half and asks again without a range.
        EXPECT_EQ(requests[before].headers.value("if-range"), QByteArray("\"v1\""));
        EXPECT_FALSE(requests[before + 1].headers.contains("range"));
    }
}

TEST_F(ModelDownloadServiceTest, TheFileMustHaveTheSha256TheHubAnnounced)
{
    const QByteArray oldModel = fakeModel(4096, 33);
    const QByteArray body = fakeModel(512 * 1024 + 1, 34);
    const QByteArray rightSha = sha256(body);
    // A well-formed checksum of other content, so the refusal comes from the comparison and not
    // from an unreadable value.
    const QByteArray wrongSha = sha256(oldModel);
    struct Case {
        const char* what;
        QByteArray linkedTag; // on the hub's redirect to its storage; empty: no redirect
        QByteArray tag;       // on the answer that carries the file
        bool accepted;
    };
    // A tag that has the form of a SHA-256 digest is used as a checksum, in upper or lower case.
    // The tag "cdn-1" does not have that form and is no reason to refuse the file; the digest on
    // the redirect decides.
    const Case cases[] = {
        {"the hub's redirect names the right checksum", '"' + rightSha + '"', "\"cdn-1\"", true},
        {"the answer's own tag is the right checksum", {}, '"' + rightSha.toUpper() + '"', true},
        {"the hub's redirect names another checksum", '"' + wrongSha + '"', "\"cdn-1\"", false},
        {"the answer's own tag is another checksum", {}, '"' + wrongSha + '"', false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TemporaryFolder caseFolder;
        ModelDownloadService service(environmentIn(caseFolder));
        writeFile(service.modelFilePath(), oldModel);
        if (c.linkedTag.isEmpty()) {
            server.setRoute(modelPath(), modelRoute(body, c.tag));
        } else {
            // The checksum is on the 302 and the file is at the second address. The service
            // therefore has to remember the header from the redirect, since the final answer does
            // not repeat it.
            LoopbackHttpServer::Route redirect;
            redirect.status = 302;
            redirect.headers.insert("Location", server.url("/storage/blob").toEncoded());
            redirect.headers.insert("X-Linked-ETag", c.linkedTag);
            server.setRoute(modelPath(), redirect);
            server.setRoute("/storage/blob", modelRoute(body, c.tag));
        }

        const auto failure = outcomeOf(service.downloadModel());

        if (c.accepted) {
            ASSERT_FALSE(failure.has_value()) << failure->message().toStdString();
            EXPECT_EQ(sha256(fileBytes(service.modelFilePath())), rightSha);
            continue;
        }
        // The body arrived in full and begins like a model, so the checksum is what it fails on.
        // Partial file and record both go, because resuming could not mend bytes that are already
        // complete and wrong.
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->message(), QStringLiteral("Invalid response from server"));
        EXPECT_EQ(fileBytes(service.modelFilePath()), oldModel) << "the old model stays";
        EXPECT_FALSE(QFileInfo::exists(service.partialFilePath()));
        EXPECT_FALSE(QFileInfo::exists(service.resumeDataURL().toLocalFile()));
    }
}

TEST_F(ModelDownloadServiceTest, TheHubsChecksumIsKeptForTheResumedDownload)
{
    const QByteArray body = fakeModel(1024 * 1024 + 21, 35);
    ModelDownloadService service(environment());
    // The first half comes with a checksum that does not match what the rest will make.
    auto route = modelRoute(body);
    // The digest of 16 unrelated bytes, which the finished file cannot match.
    route.headers.insert("X-Linked-ETag", '"' + sha256(fakeModel(16, 36)) + '"');
    route.stallAfterBytes = body.size() / 2;
    server.setRoute(modelPath(), route);
    QFuture<void> first = service.downloadModel();
    ASSERT_TRUE(test::processEventsUntil([&] { return service.downloadedBytes() == body.size() / 2; }));
    service.cancelDownload();
    ASSERT_TRUE(outcomeOf(first).has_value());
    server.releaseStalledConnections();

    // The rest arrives without a checksum: the one announced for this version still applies.
    server.setRoute(modelPath(), modelRoute(body));
    const auto failure = outcomeOf(service.downloadModel());

    // The assembled bytes are the right body in full, so this failure shows that the checksum from
    // the first attempt was stored with the resume record and applied to the second.
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->message(), QStringLiteral("Invalid response from server"));
    // Confirms that the second attempt did continue from the half; a restart from zero would not
    // have tested the stored checksum.
    EXPECT_EQ(server.requests().last().headers.value("range"), "bytes=" + QByteArray::number(body.size() / 2) + '-');
    EXPECT_FALSE(QFileInfo::exists(service.modelFilePath()));
}

TEST_F(ModelDownloadServiceTest, TheBodyIsHeldToTheRoomOnTheVolumeAndTheSizeCeiling)
{
    const QByteArray oldModel = fakeModel(4096, 37);
    // Small limits let the table cross them with bodies of at most about a megabyte. The margin is
    // room that has to stay free on the volume and is not available to the download.
    constexpr qint64 ceiling = 256'000;
    constexpr qint64 margin = 64'000;
    struct Case {
        const char* what;
        qint64 bodySize;
        bool announceLength;
        QByteArray announcedLength; // overrides the true length when set
        std::optional<qint64> free;
        const char* sentence;
        qint64 mostBytesWritten;
    };
    // Announced lengths are judged before the body, so those rows allow 0 bytes on disk. Without a
    // length the service has to count as it goes: with 164,000 bytes free and a margin of 64,000
    // it may write 100,000, while the message names the full 164.0 kB. A length of 256,001 is one
    // byte past the ceiling and still prints as 256.0 kB.
    const Case cases[] = {
        {"an announced length the volume cannot hold", 64 * 1024, true, "1000000000000", 4'700'000'000,
         "Not enough free storage. The download needs about 1.0 TB and 4.7 GB is available.", 0},
        {"an announced length larger than any model", ceiling + 1, true, {}, std::nullopt,
         "The server offered 256.0 kB, more than any model file, so nothing was downloaded.", 0},
        {"an unannounced length past the ceiling", 4 * ceiling, false, {}, std::nullopt,
         "The server sent more than 256.0 kB, more than any model file, so the download was stopped and what it "
         "sent was deleted.", ceiling},
        {"an unannounced length past the room on the volume", 4 * ceiling, false, {}, margin + 100'000,
         "Not enough free storage to finish the download. 164.0 kB is available.", 100'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TemporaryFolder caseFolder;
        auto env = environmentIn(caseFolder);
        env.sizeCeilingBytes = ceiling;
        env.freeSpaceMarginBytes = margin;
        ModelDownloadService service(env);
        writeFile(service.modelFilePath(), oldModel);
        qint64 mostWritten = 0;
        // Keeps the highest count seen, because the final one may have been reset once the failure
        // was handled.
        QObject::connect(&service, &ModelDownloadService::downloadedBytesChanged,
                         [&] { mostWritten = std::max(mostWritten, service.downloadedBytes()); });
        auto route = modelRoute(fakeModel(c.bodySize, 38));
        route.announceLength = c.announceLength;
        // Overrides the true length with the invented one, so a terabyte can be announced by a
        // body of 64 KiB.
        if (!c.announcedLength.isEmpty())
            route.headers.insert("Content-Length", c.announcedLength);
        server.setRoute(modelPath(), route);
        // Enough room to start; what the answer then needs is measured when it arrives.
        freeBytes = std::nullopt;
        // The room is unknown at the start, which passes the first gate. The signal that the
        // download has begun then sets the figure of this row, in time for the measurement made
        // when the answer arrives. The figure is copied into the callback.
        QObject::connect(&service, &ModelDownloadService::isDownloadingChanged, [&, free = c.free] { freeBytes = free; });

        const auto failure = outcomeOf(service.downloadModel());

        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->message().toStdString(), c.sentence);
        EXPECT_LE(mostWritten, c.mostBytesWritten);
        // Checked on disk as well as in the reported count, since bytes could be written without
        // being reported.
        EXPECT_LE(QFileInfo(service.partialFilePath()).size(), c.mostBytesWritten);
        EXPECT_EQ(fileBytes(service.modelFilePath()), oldModel);
        EXPECT_FALSE(service.isDownloading());
        freeBytes = 10'000'000'000;
    }
}

TEST_F(ModelDownloadServiceTest, BytesThatCanNeverBecomeTheModelAreNotKept)
{
    constexpr qint64 ceiling = 256 * 1024;
    auto env = environment();
    env.sizeCeilingBytes = ceiling;
    ModelDownloadService service(env);
    // An endless body with a validator: what arrived cannot be resumed into a model file.
    auto route = modelRoute(fakeModel(4 * ceiling, 39));
    route.announceLength = false;
    server.setRoute(modelPath(), route);

    const auto failure = outcomeOf(service.downloadModel());

    ASSERT_TRUE(failure.has_value());
    // Contrast this with a cancelled or timed-out download, which keeps both files: here a later
    // attempt would begin already at the ceiling.
    EXPECT_FALSE(QFileInfo::exists(service.partialFilePath()));
    EXPECT_FALSE(QFileInfo::exists(service.resumeDataURL().toLocalFile()));
}

TEST_F(ModelDownloadServiceTest, IgnoresAResumeRecordThatNoLongerFits)
{
    const QByteArray body = fakeModel(512 * 1024, 5);
    struct Case {
        const char* what;
        // Runs between the cancelled and the second download and breaks one thing the resume
        // record depends on.
        std::function<void(ModelDownloadService&)> spoil;
    };
    // The record speaks of 262,144 bytes. With a partial file of 1000, a request for the rest
    // would leave a gap, so the attempt has to start from zero. The mirror row serves the same
    // body at another address, because a record holds for the address it was made with.
    const Case cases[] = {
        {"partial file shorter than the record says",
         [](ModelDownloadService& service) { QFile(service.partialFilePath()).resize(1000); }},
        {"partial file gone", [](ModelDownloadService& service) { QFile::remove(service.partialFilePath()); }},
        {"record for another hub address",
         [this](ModelDownloadService&) {
             Settings::shared().setModelHubHost(server.url("/mirror").toString());
             server.setRoute("/mirror" + modelPath(), modelRoute(fakeModel(512 * 1024, 5)));
         }},
        {"record not readable",
         [](ModelDownloadService& service) { writeFile(service.resumeDataURL().toLocalFile(), "{broken"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the change made by the mirror row before the next service starts its first half
        // at the usual address.
        Settings::shared().setModelHubHost(server.url("").toString());
        test::TemporaryFolder caseFolder;
        ModelDownloadService service(environmentIn(caseFolder));
        downloadHalfAndCancel(service, body);
        server.setRoute(modelPath(), modelRoute(body));
        // Comes after the complete route is in place, since the mirror row adds a route of its own
        // and switches the hub.
        c.spoil(service);

        const auto failure = outcomeOf(service.downloadModel());

        ASSERT_FALSE(failure.has_value()) << failure->message().toStdString();
        EXPECT_EQ(sha256(fileBytes(service.modelFilePath())), sha256(body));
        EXPECT_FALSE(server.requests().last().headers.contains("range"));
        EXPECT_FALSE(QFileInfo::exists(service.resumeDataURL().toLocalFile()));
    }
}

TEST_F(ModelDownloadServiceTest, ABadAnswerIsAnInvalidResponseAndTheOldModelStays)
{
    struct Case {
        const char* what;
        LoopbackHttpServer::Route route;
    };
    LoopbackHttpServer::Route notFound;
    notFound.status = 404;
    LoopbackHttpServer::Route serverError;
    serverError.status = 500;
    LoopbackHttpServer::Route errorPage;
    errorPage.body = "<html><body>Sign in to continue</body></html>";
    LoopbackHttpServer::Route redirectElsewhere;
    redirectElsewhere.status = 302;
    redirectElsewhere.headers.insert("Location", "ftp://127.0.0.1/model.gguf");
    // The first two rows fail on their status and the fourth on the scheme of the redirect. The
    // web page has status 200, so it can be recognised only by its content, which does not begin
    // like a model.
    const Case cases[] = {
        {"404", notFound},
        {"500", serverError},
        {"200 with a web page instead of a model", errorPage},
        {"redirect to a scheme other than https", redirectElsewhere},
    };
    const QByteArray oldModel = fakeModel(4096, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TemporaryFolder caseFolder;
        ModelDownloadService service(environmentIn(caseFolder));
        writeFile(service.modelFilePath(), oldModel);
        // Lets the service notice the old model before the download, so the later check shows that
        // a failure leaves it marked as ready.
        ASSERT_TRUE(service.checkModelStatus());
        server.setRoute(modelPath(), c.route);

        const auto failure = outcomeOf(service.downloadModel());

        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->message(), QStringLiteral("Invalid response from server"));
        ASSERT_TRUE(failure->serviceError().has_value());
        EXPECT_EQ(failure->serviceError()->kind(), ModelDownloadError::Kind::invalidResponse);
        // A bad answer is also kept as the service's own error. Time-outs and file errors, tested
        // further down, are reported through the future alone.
        ASSERT_TRUE(service.error().has_value());
        EXPECT_EQ(service.error()->kind(), ModelDownloadError::Kind::invalidResponse);
        EXPECT_EQ(fileBytes(service.modelFilePath()), oldModel);
        EXPECT_TRUE(service.isModelReady());
        EXPECT_FALSE(service.isDownloading());
        // A rejected page must not remain as a partial file, or a later attempt could try to
        // continue it.
        EXPECT_FALSE(QFileInfo::exists(service.partialFilePath()));
    }
}

// Answers every request with a 200 that names no length: the body ends when the connection does.
class UnsizedResponder : public QObject {
public:
    // Port 0 lets the system choose a free port. The loop takes in every waiting connection,
    // because one signal may stand for several of them.
    explicit UnsizedResponder(QByteArray body)
        : m_body(std::move(body))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort())); }

private:
    void answer(QTcpSocket* socket)
    {
        // readyRead can fire more than once for a request. The answer waits for the blank line
        // that ends the headers, and the property keeps a later signal from sending a second one.
        if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool())
            return;
        socket->setProperty("answered", true);
        // Without a Content-Length the end of the connection marks the end of the body, which
        // Connection: close announces.
        socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nETag: \"u\"\r\n\r\n");
        const qsizetype half = m_body.size() / 2;
        socket->write(m_body.left(half));
        // The rest a moment later, so that progress is reported while the length is unknown.
        QTimer::singleShot(50, socket, [socket, rest = m_body.mid(half)] {
            socket->write(rest);
            // Closes once the pending bytes have been sent, so the second half is not cut off. The
            // socket is also the timer's context, so the callback is dropped if the socket is
            // destroyed first.
            socket->disconnectFromHost();
        });
    }

    QTcpServer m_server;
    QByteArray m_body;
};

TEST_F(ModelDownloadServiceTest, CompletesWithoutAnAnnouncedLength)
{
    const QByteArray body = fakeModel(1024 * 1024 + 11, 8);
    UnsizedResponder responder(body);
    // Takes the place of the fixture's server for this test; the fixture's destructor removes the
    // setting as usual.
    Settings::shared().setModelHubHost(responder.url().toString());
    ModelDownloadService service(environment());
    std::vector<qint64> totalsSeen;
    // Records the total at each change of the byte count, so the list holds what was known while
    // the body was still arriving.
    recordEachChange(service, &ModelDownloadService::downloadedBytesChanged,
                     &ModelDownloadService::totalBytes, totalsSeen);
    std::vector<double> progress;
    recordEachChange(service, &ModelDownloadService::downloadProgressChanged,
                     &ModelDownloadService::downloadProgress, progress);

    const auto failure = outcomeOf(service.downloadModel());

    ASSERT_FALSE(failure.has_value()) << failure->message().toStdString();
    EXPECT_EQ(sha256(fileBytes(service.modelFilePath())), sha256(body));
    ASSERT_FALSE(totalsSeen.empty());
    // A negative total stands for an unknown length. The service must not pass off the bytes
    // received so far as the total, which would show a full bar throughout.
    for (const qint64 total : totalsSeen)
        EXPECT_LT(total, 0);
    EXPECT_EQ(progress, std::vector<double>{1.0}) << "progress stays put until completion";
    EXPECT_EQ(service.downloadedBytes(), body.size());
}

TEST_F(ModelDownloadServiceTest, RefusesToStartWithoutRoomForTheModel)
{
    struct Case {
        std::optional<qint64> free;
        const char* sentence; // nullptr: the download goes ahead
    };
    // The need is a fixed 4.7 GB and does not come from the server, whose body here is 64 KiB.
    // Exactly 4,700,000,000 free bytes are enough and one byte less is not, although rounding then
    // prints 4.7 GB for both figures.
    const Case cases[] = {
        {4'699'999'999, "Not enough free storage. The download needs about 4.7 GB and 4.7 GB is available."},
        {1'234'567'890, "Not enough free storage. The download needs about 4.7 GB and 1.2 GB is available."},
        {0, "Not enough free storage. The download needs about 4.7 GB and 0 bytes is available."},
        {4'700'000'000, nullptr},
        {std::nullopt, nullptr}, // unknown: no reason to refuse
    };
    const QByteArray body = fakeModel(64 * 1024, 9);
    server.setRoute(modelPath(), modelRoute(body));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.free ? *c.free : -1);
        test::TemporaryFolder caseFolder;
        auto env = environmentIn(caseFolder);
        freeBytes = c.free;
        ModelDownloadService service(env);
        bool everDownloading = false;
        // Notes any change of the state, so even a brief start followed by an immediate end would
        // be caught.
        QObject::connect(&service, &ModelDownloadService::isDownloadingChanged, [&] { everDownloading = true; });
        const qsizetype before = server.requests().size();

        const auto failure = outcomeOf(service.downloadModel());

        if (!c.sentence) {
            EXPECT_FALSE(failure.has_value());
            EXPECT_TRUE(service.isModelReady());
            continue;
        }
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->message(), QString::fromUtf8(c.sentence));
        ASSERT_TRUE(failure->serviceError().has_value());
        EXPECT_EQ(failure->serviceError()->kind(), ModelDownloadError::Kind::insufficientStorage);
        // The gate comes before everything else: no change of state, no stored error and no
        // request to the server.
        EXPECT_FALSE(everDownloading);
        EXPECT_FALSE(service.error().has_value()) << "refused before anything changed";
        EXPECT_EQ(server.requests().size(), before);
    }
}

// Makes a folder refuse new entries, also for root (whom permission bits do not stop): the
// immutable attribute where the file system has one.
class UnwritableFolder {
public:
    // Removing the write permission is enough for an ordinary user. The immutable attribute is set
    // for root alone, since changing it needs privileges, and a failure is not fatal because holds
    // checks the effect.
    explicit UnwritableFolder(const QString& path)
        : m_path(path)
    {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
        if (::geteuid() == 0 && setImmutable(true))
            m_immutable = true;
    }
    // The attribute has to go first: an immutable folder also refuses a change of its permissions.
    // Without this clean-up the temporary folder could not be removed after the test.
    ~UnwritableFolder()
    {
        if (m_immutable)
            setImmutable(false);
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Finds out by trying: it creates a file and removes it again. Permission bits and attributes
    // alone would not tell whether the file system honours them for this user.
    bool holds() const
    {
        QFile probe(QDir(m_path).filePath(QStringLiteral("probe")));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            return false;
        }
        return true;
    }

private:
    bool setImmutable(bool on)
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return false;
        int flags = 0;
        // The present flags are read first and one bit is changed in them, so other attributes of
        // the folder survive. A file system without such flags fails here and the function returns
        // false.
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    QString m_path;
    bool m_immutable = false;
};

TEST_F(ModelDownloadServiceTest, ADestinationThatCannotTakeTheFileKeepsTheOldModel)
{
    const QByteArray oldModel = fakeModel(4096, 10);
    const QByteArray body = fakeModel(256 * 1024, 11);
    server.setRoute(modelPath(), modelRoute(body));
    ModelDownloadService service(environment());
    writeFile(service.modelFilePath(), oldModel);
    ASSERT_TRUE(service.checkModelStatus());

    std::optional<ModelDownloadFailure> failure;
    {
        // Lives in an inner block so that the folder is writable again before the results are
        // checked and the fixture removes it. Leaving the test early through the skip below also
        // runs its destructor.
        UnwritableFolder readOnly(QFileInfo(service.modelFilePath()).absolutePath());
        if (!readOnly.holds())
            GTEST_SKIP() << "this file system lets the test user write into a read-only folder";
        failure = outcomeOf(service.downloadModel());
    }

    ASSERT_TRUE(failure.has_value());
    // The download itself went well and the move failed, so this is a file failure and not a bad
    // answer. The message names the folder that could not be written.
    EXPECT_EQ(failure->kind(), ModelDownloadFailure::Kind::file);
    EXPECT_TRUE(failure->message().contains(QStringLiteral("\u201CDocuments\u201D"))) << failure->message().toStdString();
    EXPECT_EQ(fileBytes(service.modelFilePath()), oldModel);
    EXPECT_TRUE(service.isModelReady());
    EXPECT_FALSE(service.error().has_value());
    EXPECT_FALSE(service.isDownloading());
    // The complete file is dropped too, so a failed placement does not leave a model-sized file in
    // the cache.
    EXPECT_FALSE(QFileInfo::exists(service.partialFilePath()));
}

TEST_F(ModelDownloadServiceTest, ATimeOutKeepsWhatArrivedForTheNextAttempt)
{
    const QByteArray body = fakeModel(1024 * 1024, 12);
    auto env = environment();
    // Short enough for a quick test. The server goes silent after half the body, so it is the wait
    // for more data that runs out.
    env.transferTimeoutMs = 300;
    ModelDownloadService service(env);
    auto route = modelRoute(body);
    route.stallAfterBytes = body.size() / 2;
    server.setRoute(modelPath(), route);

    const auto failure = outcomeOf(service.downloadModel());

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), ModelDownloadFailure::Kind::transfer);
    EXPECT_EQ(failure->message(), QStringLiteral("The request timed out."));
    EXPECT_FALSE(service.error().has_value());
    // A time-out is treated like a cancellation in this respect: what arrived is kept together
    // with its validator, and the next call asks for the rest, here from byte 524,288.
    EXPECT_TRUE(QFileInfo::exists(service.resumeDataURL().toLocalFile()));

    server.releaseStalledConnections();
    server.setRoute(modelPath(), modelRoute(body));
    ASSERT_FALSE(outcomeOf(service.downloadModel()).has_value());
    EXPECT_EQ(sha256(fileBytes(service.modelFilePath())), sha256(body));
    EXPECT_EQ(server.requests().last().headers.value("range"), "bytes=" + QByteArray::number(body.size() / 2) + '-');
}

TEST_F(ModelDownloadServiceTest, ASecondCallWhileDownloadingReturnsAtOnce)
{
    const QByteArray body = fakeModel(512 * 1024, 13);
    auto route = modelRoute(body);
    // Holds the first download open, so it is certainly still running when the second call is
    // made.
    route.stallAfterBytes = 1000;
    server.setRoute(modelPath(), route);
    ModelDownloadService service(environment());

    QFuture<void> first = service.downloadModel();
    QFuture<void> second = service.downloadModel();

    // The second future is finished on return and carries no failure, although nothing has been
    // downloaded yet. A caller must not read its success as a finished model.
    EXPECT_TRUE(second.isFinished());
    EXPECT_FALSE(outcomeOf(second).has_value());
    EXPECT_TRUE(service.isDownloading());
    ASSERT_TRUE(test::processEventsUntil([&] { return service.downloadedBytes() == 1000; }));
    service.cancelDownload();
    const auto failure = outcomeOf(first);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->isCancellation());
    // The second call neither sent a request of its own nor disturbed the first, which could still
    // be cancelled as usual.
    EXPECT_EQ(server.requests().size(), 1);
    server.releaseStalledConnections();
}

TEST_F(ModelDownloadServiceTest, QuittingMidDownloadKeepsTheResumeRecord)
{
    const QByteArray body = fakeModel(512 * 1024, 14);
    auto route = modelRoute(body);
    route.stallAfterBytes = 4096;
    server.setRoute(modelPath(), route);
    auto env = environment();
    // Future and path are declared outside the block because both are used after the service has
    // been destroyed.
    QFuture<void> future;
    QString resumePath;
    {
        ModelDownloadService service(env);
        resumePath = service.resumeDataURL().toLocalFile();
        future = service.downloadModel();
        ASSERT_TRUE(test::processEventsUntil([&] { return service.downloadedBytes() == 4096; }));
    }
    // The record is there although cancelDownload was not called, so destroying the service
    // mid-download is enough to save it.
    EXPECT_TRUE(QFileInfo::exists(resumePath));
    const auto failure = outcomeOf(future);
    ASSERT_TRUE(failure.has_value());
    // The future outlives the service and still gets a result. Without one, a caller waiting for
    // it would wait for good.
    EXPECT_TRUE(failure->isCancellation());
    server.releaseStalledConnections();
}

TEST_F(ModelDownloadServiceTest, FollowsRedirectsOnTheHubsOwnScheme)
{
    const QByteArray body = fakeModel(128 * 1024, 15);
    LoopbackHttpServer::Route redirect;
    redirect.status = 302;
    // The hub of this test uses plain http, so a redirect to http on the same server is no step
    // down and is followed.
    redirect.headers.insert("Location", server.url("/cdn/blob").toEncoded());
    server.setRoute(modelPath(), redirect);
    server.setRoute("/cdn/blob", modelRoute(body));
    ModelDownloadService service(environment());

    const auto failure = outcomeOf(service.downloadModel());

    ASSERT_FALSE(failure.has_value()) << failure->message().toStdString();
    EXPECT_EQ(sha256(fileBytes(service.modelFilePath())), sha256(body));
}

TEST(ModelDownloadRedirectRuleTest, NeverDowngradesASecureDownload)
{
    const QUrl secureHub(QStringLiteral("https://huggingface.co"));
    const QUrl localHub(QStringLiteral("http://127.0.0.1:8080"));
    struct Case {
        // Refers to one of the two hubs above, which outlive the table.
        const QUrl& hub;
        const char* target;
        bool allowed;
    };
    // A hub reached over https may redirect to https alone. A hub reached over http may redirect
    // to http or to the stronger https. Schemes such as file and ftp are refused for both, so a
    // redirect cannot point the download at a local file.
    const Case cases[] = {
        {secureHub, "https://cdn.example.org/blob?sig=1", true},
        {secureHub, "http://cdn.example.org/blob", false},
        {secureHub, "ftp://cdn.example.org/blob", false},
        {secureHub, "file:///etc/passwd", false},
        {localHub, "http://127.0.0.1:8080/cdn", true},
        {localHub, "https://cdn.example.org/blob", true},
        {localHub, "file:///etc/passwd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(ModelDownloadService::isRedirectAllowed(c.hub, QUrl(QString::fromUtf8(c.target))), c.allowed);
    }
}

TEST_F(ModelDownloadServiceTest, ReportsSizeAndDeletesTheModelButNotTheResumeRecord)
{
    ModelDownloadService service(environment());
    EXPECT_FALSE(service.checkModelStatus());
    EXPECT_EQ(service.modelFileSize(), std::nullopt);
    EXPECT_FALSE(service.deleteModel().has_value()) << "nothing to delete is no error";

    // Both files are written behind the service's back, and the size and readiness below follow
    // without a call to checkModelStatus.
    writeFile(service.modelFilePath(), fakeModel(1234, 16));
    writeFile(service.resumeDataURL().toLocalFile(), "{}");
    EXPECT_EQ(service.modelFileSize(), std::optional<qint64>(1234));
    EXPECT_TRUE(service.isModelReady());

    EXPECT_FALSE(service.deleteModel().has_value());
    EXPECT_FALSE(QFileInfo::exists(service.modelFilePath()));
    EXPECT_FALSE(service.isModelReady());
    // Deleting the model leaves an interrupted download alone, so it can still be continued
    // afterwards.
    EXPECT_TRUE(QFileInfo::exists(service.resumeDataURL().toLocalFile()));
}

TEST(ModelDownloadAddressTest, BuildsTheModelAddressFromTheHubSetting)
{
    struct Case {
        // An empty value stands for a setting that was never made, which is different from one
        // that holds unusable text.
        std::optional<const char*> setting;
        const char* expected;
    };
    const QString path = ModelDownloadService::modelHubPath;
    // The expected text is the part in front of the model path and ends in exactly one slash: one
    // is added after /hub and none after an address that already has it. Another scheme or text
    // that is no address falls back to the default hub.
    const Case cases[] = {
        {std::nullopt, "https://huggingface.co/"},
        {"https://mirror.example.org/", "https://mirror.example.org/"},
        {"http://127.0.0.1:9000/hub", "http://127.0.0.1:9000/hub/"},
        {"ftp://mirror.example.org", "https://huggingface.co/"},
        {"not a url at all", "https://huggingface.co/"},
    };
    // One service serves the whole table, so the address must be built from the setting at each
    // call and not once at construction.
    ModelDownloadService service;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.value_or("(unset)"));
        if (c.setting)
            Settings::shared().setModelHubHost(QString::fromUtf8(*c.setting));
        else
            Settings::shared().remove(SettingsKey::modelHubHost);
        EXPECT_EQ(service.modelURL().toString(), QString::fromUtf8(c.expected) + path);
    }
    Settings::shared().remove(SettingsKey::modelHubHost);
    // The record's name is the model's name with .resume added, so the two can be matched by name.
    EXPECT_TRUE(service.modelFilePath().endsWith(QStringLiteral("/google_gemma-3n-E4B-it-Q4_K_M.gguf")));
    EXPECT_TRUE(service.resumeDataURL().toLocalFile().endsWith(QStringLiteral("/google_gemma-3n-E4B-it-Q4_K_M.gguf.resume")));
}

} // namespace
} // namespace pellora
