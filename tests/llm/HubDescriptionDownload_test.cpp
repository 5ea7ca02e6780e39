// Downloading a repository's file from the model hub against a loopback server: the filter's
// file lands under its link's name, only whole GGUF files land at all, names from the page never
// leave our folder, and a conversation object is set up on the downloaded model.
#include "base/Settings.h"
#include "llm/HuggingFaceError.h"
#include "llm/HuggingFaceModel.h"
#include "llm/LLMFromHuggingFace.h"
#include "llm/LlamaEngineBackend.h"
#include "support/EventLoop.h"
#include "support/Fixtures.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/TinyModels.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

namespace pellora {
namespace {

using test::LoopbackHttpServer;

// File routes are fileDirectory followed by the name exactly as the link spells it, percent signs
// included, so a test can serve a name such as "..%2Fescape-IQ2_XS.gguf" without decoding it.
const QByteArray pagePath = "/owner/repo/tree/main";
const QByteArray fileDirectory = "/owner/repo/resolve/main/";

// A file that cannot be opened gives the bytes "<missing>" instead of an empty array, so a
// comparison tells an absent file from an empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The constant seed makes equal sizes give equal bytes. Only the first four bytes look like a
// model: the result passes for a GGUF file during a download, but the engine cannot load it, and
// one test below relies on that.
QByteArray fakeModel(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    // Has to follow the fill, which would overwrite the marker. Four bytes replace four, so the
    // size stays as asked for; with a size below 4 the array would grow.
    bytes.replace(0, 4, "GGUF");
    return bytes;
}

LoopbackHttpServer::Route route(const QByteArray& body, int status = 200)
{
    LoopbackHttpServer::Route r;
    r.body = body;
    r.status = status;
    return r;
}

// Fractions reported from any thread.
class ProgressLog {
public:
    // The closure keeps a pointer to this log, so the log must outlive the last report. Each call
    // appends to both vectors under one lock, which keeps entry i of one and entry i of the other
    // from the same report.
    HuggingFaceModel::Progress recorder()
    {
        return [this](double fraction) {
            std::lock_guard lock(m_mutex);
            m_fractions.push_back(fraction);
            // The thread has to be noted during the call; it cannot be found out afterwards from
            // the stored fraction.
            m_onMainThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
        };
    }
    // Returns a copy made under the lock, so the caller can walk through it while further reports
    // come in.
    std::vector<double> fractions() const
    {
        std::lock_guard lock(m_mutex);
        return m_fractions;
    }
    std::vector<bool> onMainThread() const
    {
        std::lock_guard lock(m_mutex);
        return m_onMainThread;
    }

private:
    // Mutable because the const readers lock it too.
    mutable std::mutex m_mutex;
    std::vector<double> m_fractions;
    std::vector<bool> m_onMainThread;
};

class HubDescriptionDownloadTest : public testing::Test {
protected:
    // The members exist before this body runs, so the server already has an address to put into
    // the shared settings. Each test starts with the list page served; file routes are added by
    // the tests that need them.
    HubDescriptionDownloadTest()
    {
        Settings::shared().setModelHubHost(server.url("").toString());
        server.setRoute(pagePath, route(test::fixtureBytes(QStringLiteral("llm/hub-tree-page.html"))));
        // A subfolder that is not created here: a test that wants files in it beforehand calls
        // mkpath first. A name that climbed out with "../" would land in the temporary folder,
        // where a test can look for it.
        folderPath = folder.filePath("models");
    }
    // The host setting is shared by the whole process. Left in place, it would point later tests
    // at a server that is gone.
    ~HubDescriptionDownloadTest() override { Settings::shared().remove(SettingsKey::modelHubHost); }

    static HuggingFaceModel model(const QString& filter)
    {
        return HuggingFaceModel(QStringLiteral("owner/repo"), Template::chatML(), filter);
    }

    // The saved path, or the failure.
    std::variant<QString, HuggingFaceFailure> download(const QString& filter,
                                                       const std::optional<QString>& name = std::nullopt)
    {
        // Only HuggingFaceFailure becomes a return value; any other exception leaves the function
        // and fails the test. Repeated calls in one test append to the same progress log.
        try {
            return test::await(model(filter).download(folderPath, name, progress.recorder()), "the download");
        } catch (const HuggingFaceFailure& failure) {
            return failure;
        }
    }

    // Paths in the order the server recorded them, query string included, so both the order and
    // the number of requests can be compared.
    QStringList requestedPaths() const
    {
        QStringList paths;
        for (const auto& request : server.requests())
            paths.append(QString::fromUtf8(request.path));
        return paths;
    }

    // Hidden entries are listed so that a partial file under a dotted name would show up as well.
    // A folder that was not created gives an empty list, the same as an empty folder.
    QStringList folderEntries() const
    {
        return QDir(folderPath).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    LoopbackHttpServer server;
    test::TemporaryFolder folder;
    QString folderPath;
    ProgressLog progress;
};

// An unexpected success marks the test as failed but does not stop it; the failure returned then
// only lets the caller finish its comparison.
HuggingFaceFailure failureOf(const std::variant<QString, HuggingFaceFailure>& outcome)
{
    if (const auto* failure = std::get_if<HuggingFaceFailure>(&outcome))
        return *failure;
    ADD_FAILURE() << "succeeded with " << std::get<QString>(outcome).toStdString();
    return HuggingFaceFailure(HuggingFaceFailure::Kind::file, QString());
}

TEST_F(HubDescriptionDownloadTest, theChosenFileLandsUnderItsLinkName)
{
    const QByteArray body = fakeModel(3 * 1024 * 1024);
    server.setRoute(fileDirectory + "tiny-Q8_0.gguf", route(body));

    // The page lists the Q4_K_M file first, so getting Q8_0 shows that the filter decides and not
    // the position. "(?i)" lets the lower-case pattern match.
    const auto outcome = download(QStringLiteral("(?i)q8_0"));
    // The streamed part is evaluated only when the assertion fails. That matters here, because
    // failureOf reports a test failure of its own when the outcome is a path.
    ASSERT_TRUE(std::holds_alternative<QString>(outcome)) << failureOf(outcome).what();
    EXPECT_EQ(std::get<QString>(outcome), QDir(folderPath).filePath("tiny-Q8_0.gguf"));
    EXPECT_EQ(readFile(std::get<QString>(outcome)), body);
    EXPECT_EQ(folderEntries(), QStringList{"tiny-Q8_0.gguf"});
    EXPECT_EQ(requestedPaths(), (QStringList{QString::fromUtf8(pagePath),
                                             QString::fromUtf8(fileDirectory) + "tiny-Q8_0.gguf?download=true"}));
    const std::vector<double> fractions = progress.fractions();
    ASSERT_FALSE(fractions.empty());
    // Sorted allows equal neighbours, so a repeated fraction is accepted but a step back is not.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_GT(fractions.front(), 0.0);
    EXPECT_EQ(fractions.back(), 1.0);
}

TEST_F(HubDescriptionDownloadTest, aGivenNameThatIsThereIsTheAnswerWithoutARequest)
{
    ASSERT_TRUE(QDir().mkpath(folderPath));
    QFile mine(QDir(folderPath).filePath("mine.gguf"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    // The file stays empty, without a GGUF marker: a given name that exists is accepted without a
    // look at its content.
    mine.close();

    // std::get throws if the download failed, so a failure ends the test here. The filter would
    // match a link of the page, yet the page is not asked for.
    EXPECT_EQ(std::get<QString>(download(QStringLiteral("Q8_0"), QStringLiteral("mine.gguf"))), mine.fileName());
    EXPECT_EQ(progress.fractions(), std::vector<double>{1.0});
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(HubDescriptionDownloadTest, aGivenNameThatIsNotThereStillSavesUnderTheLinkName)
{
    server.setRoute(fileDirectory + "tiny-Q4_K_M.gguf", route(fakeModel(4096)));
    const auto first = download(QStringLiteral("(?i)Q4_K_M"), QStringLiteral("mine.gguf"));
    EXPECT_EQ(std::get<QString>(first), QDir(folderPath).filePath("tiny-Q4_K_M.gguf"));
    EXPECT_EQ(folderEntries(), QStringList{"tiny-Q4_K_M.gguf"});

    // The next call finds no "mine.gguf", reads the page again and takes the earlier download.
    const auto second = download(QStringLiteral("(?i)Q4_K_M"), QStringLiteral("mine.gguf"));
    EXPECT_EQ(std::get<QString>(second), std::get<QString>(first));
    EXPECT_EQ(requestedPaths().count(QString::fromUtf8(pagePath)), 2);
    // Three requests for two calls: the page twice and the file once, since the second call finds
    // tiny-Q4_K_M.gguf in the folder after choosing the link.
    EXPECT_EQ(requestedPaths().size(), 3);

    // A given name that is not a plain file name in the folder is refused.
    EXPECT_EQ(failureOf(download(QStringLiteral("Q4"), QStringLiteral("../mine.gguf"))).kind(),
              HuggingFaceFailure::Kind::unusableLink);
}

TEST_F(HubDescriptionDownloadTest, refusalsOfTheHub)
{
    // No link passes the filter.
    EXPECT_EQ(failureOf(download(QStringLiteral("(?i)IQ1_S"))).hubError(), HuggingFaceError::noFilteredURL());
    // "(" is not a valid regular expression. The page has to offer candidates for this error to
    // appear, as an invalid filter is noticed only when it is tried on a link.
    EXPECT_EQ(failureOf(download(QStringLiteral("("))).kind(), HuggingFaceFailure::Kind::invalidFilter);

    // The page is missing.
    server.setRoute(pagePath, route("gone", 404));
    EXPECT_EQ(failureOf(download(QStringLiteral(".*"))).hubError(), HuggingFaceError::network(404));
    EXPECT_TRUE(folderEntries().isEmpty());
}

TEST_F(HubDescriptionDownloadTest, aLinkWhoseNameDecodesToAPathIsRefused)
{
    // The file is really served, so a request for it would succeed. The refusal has to come from
    // the name, which decodes to "../escape-IQ2_XS.gguf", and it comes before the file is
    // requested.
    server.setRoute(fileDirectory + "..%2Fescape-IQ2_XS.gguf", route(fakeModel(1024)));
    const HuggingFaceFailure failure = failureOf(download(QStringLiteral("(?i)IQ2_XS")));
    EXPECT_EQ(failure.kind(), HuggingFaceFailure::Kind::unusableLink);
    EXPECT_EQ(requestedPaths(), QStringList{QString::fromUtf8(pagePath)});
    EXPECT_FALSE(QFile::exists(folder.filePath("escape-IQ2_XS.gguf")));
    EXPECT_TRUE(folderEntries().isEmpty());
}

TEST_F(HubDescriptionDownloadTest, onlyAWholeModelFileLands)
{
    struct Case {
        const char* name;
        LoopbackHttpServer::Route route;
        HuggingFaceFailure::Kind kind;
        std::optional<HuggingFaceError> hubError;
        // Null means the wording is not compared for that case.
        const char* sentence = nullptr; // the same sentences as the chat-model download's
    };
    LoopbackHttpServer::Route cut = route(fakeModel(256 * 1024));
    // The body starts with the GGUF marker and is 262144 bytes long, so the case fails for the
    // broken transfer and not for its content.
    cut.dropAfterBytes = 1000;
    LoopbackHttpServer::Route loop = route({}, 302);
    // The target is the route's own address, so each redirect leads to the same 302 until the
    // client gives up.
    loop.headers.insert("Location", server.url(fileDirectory + "tiny-Q8_0.gguf").toEncoded());
    // The second case answers with status 200, so only the content can show that it is no model.
    const Case cases[] = {
        {"file missing", route("no such file", 404), HuggingFaceFailure::Kind::hub, HuggingFaceError::network(404)},
        {"not a model file", route("<html>sign in first</html>"), HuggingFaceFailure::Kind::notAModelFile,
         std::nullopt},
        {"connection lost", cut, HuggingFaceFailure::Kind::transfer, std::nullopt, "The network connection was lost."},
        {"redirect loop", loop, HuggingFaceFailure::Kind::transfer, std::nullopt, "Too many HTTP redirects."},
    };
    for (const Case& c : cases) {
        // The cases share one path and one folder. A file left by one round would be taken as an
        // earlier download in the next, which would then skip its transfer; hence the check for an
        // empty folder at the end of each round.
        server.setRoute(fileDirectory + "tiny-Q8_0.gguf", c.route);
        const HuggingFaceFailure failure = failureOf(download(QStringLiteral("Q8_0")));
        EXPECT_EQ(failure.kind(), c.kind) << c.name << ": " << failure.what();
        EXPECT_EQ(failure.hubError(), c.hubError) << c.name;
        if (c.sentence) {
            EXPECT_EQ(failure.message().toStdString(), c.sentence) << c.name;
        }
        // Neither the file nor a partial one is left behind.
        EXPECT_TRUE(folderEntries().isEmpty()) << c.name << ": " << folderEntries().join(", ").toStdString();
    }
}

TEST_F(HubDescriptionDownloadTest, downloadDataNeverReplacesAFile)
{
    server.setRoute("/file.gguf", route(fakeModel(2048)));
    ASSERT_TRUE(QDir().mkpath(folderPath));
    const QString destination = QDir(folderPath).filePath("file.gguf");
    QFile existing(destination);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();
    try {
        // Calls the transfer directly, because the model's own download returns a file that is
        // already there and would not reach this check.
        test::await(downloadData(server.url("/file.gguf"), destination, {}), "the download");
        FAIL() << "an existing file was replaced";
    } catch (const HuggingFaceFailure& failure) {
        EXPECT_EQ(failure.kind(), HuggingFaceFailure::Kind::file);
    }
    EXPECT_EQ(readFile(destination), QByteArray("mine"));
}

TEST_F(HubDescriptionDownloadTest, aConversationObjectOnTheDownloadedModel)
{
    installQuietGgmlLogging();
    // Written beside the download folder and not in it, so the model can only get there through
    // the server.
    const QString modelFile = folder.filePath("tiny.gguf");
    ASSERT_TRUE(test::writeTinyLlamaModel(modelFile));
    server.setRoute(fileDirectory + "tiny-Q4_K_M.gguf", route(readFile(modelFile)));

    LLM::Options options;
    options.maxTokenCount = 128;
    ProgressLog reports;
    std::future<std::unique_ptr<LLM>> made =
        makeLLM(HuggingFaceModel(QStringLiteral("owner/repo"), Quantization::Q4_K_M, Template::chatML()), folderPath,
                std::nullopt, options, reports.recorder());
    // The object and its progress reports belong to the main thread, so this wait keeps that
    // thread's events running.
    std::unique_ptr<LLM> llm = test::awaitWithEvents(made, "the conversation object");
    ASSERT_NE(llm, nullptr);
    EXPECT_EQ(llm->thread(), QCoreApplication::instance()->thread());
    EXPECT_EQ(llm->promptTemplate(), Template::chatML());
    // The markers reached the engine before the object was handed out.
    const auto markers = test::await(llm->core()->submit([](LLMCore& core) {
        // Both markers are copied into the pair, so no reference to the core leaves the engine's
        // closure.
        return std::make_pair(core.thinkingStartMarker(), core.thinkingEndMarker());
    }));
    EXPECT_EQ(markers.first, QStringLiteral("<think>"));
    EXPECT_EQ(markers.second, QStringLiteral("</think>"));

    // Reports can still be queued for the main thread when the object is ready; this delivers them
    // before they are counted.
    QCoreApplication::processEvents();
    ASSERT_FALSE(reports.fractions().empty());
    EXPECT_EQ(reports.fractions().back(), 1.0);
    for (bool onMain : reports.onMainThread())
        EXPECT_TRUE(onMain);
}

TEST_F(HubDescriptionDownloadTest, aModelThatCannotBeLoadedGivesNoObjectAndKeepsTheFile)
{
    // Random bytes behind a valid marker: the download accepts them and the load fails, which
    // separates the two steps.
    server.setRoute(fileDirectory + "tiny-Q4_K_M.gguf", route(fakeModel(4096)));
    std::future<std::unique_ptr<LLM>> made =
        makeLLM(HuggingFaceModel(QStringLiteral("owner/repo"), Quantization::Q4_K_M, Template::chatML()), folderPath,
                std::nullopt, LLM::Options{});
    // A failed load is reported as a null object, while a failed download, below, arrives as an
    // exception from the future.
    EXPECT_EQ(test::awaitWithEvents(made, "the conversation object"), nullptr);
    EXPECT_EQ(folderEntries(), QStringList{"tiny-Q4_K_M.gguf"});

    // A failed download is the caller's error.
    server.setRoute(pagePath, route(QByteArray(), 500));
    std::future<std::unique_ptr<LLM>> refused =
        makeLLM(HuggingFaceModel(QStringLiteral("owner/repo"), Quantization::Q8_0, Template::chatML()), folderPath,
                std::nullopt, LLM::Options{});
    try {
        test::awaitWithEvents(refused, "the conversation object");
        FAIL() << "a refused page gave an object";
    } catch (const HuggingFaceFailure& failure) {
        EXPECT_EQ(failure.hubError(), HuggingFaceError::network(500));
    }
}

} // namespace
} // namespace pellora
