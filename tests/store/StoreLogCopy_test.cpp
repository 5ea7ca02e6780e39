#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"
#include "store/StoreTestSupport.h"
#include "store/WalCheckpointer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRandomGenerator>
#include <QThreadPool>

#include <atomic>

#include "support/Gate.h"

namespace pellora {
namespace {

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / static_cast<qsizetype>(sizeof(quint32)));
    return bytes;
}

qint64 fileSize(const QString& path)
{
    return QFileInfo(path).size();
}

// One commit of a log of `walPages` pages: whether the committer copies the log itself, and how
// many copies then wait for the worker.
struct Commit {
    int walPages;
    bool copyHere;
    std::size_t queued;
};

template <std::size_t N>
void expectCommits(WalCheckpointer& checkpointer, const std::vector<std::function<void()>>& held,
                   const Commit (&commits)[N])
{
    for (const Commit& commit : commits) {
        EXPECT_EQ(checkpointer.committed(commit.walPages), commit.copyHere) << commit.walPages;
        EXPECT_EQ(held.size(), commit.queued) << commit.walPages;
    }
}

TEST(StoreLogCopy, ALargeSaveLeavesCopyingItsLogIntoTheFileToAWorker)
{
    // The copy runs before the store closes, or never and the close copies the log itself.
    for (const bool copied : { true, false }) {
        SCOPED_TRACE(copied ? "copied by the worker" : "left to the close");
        test::TemporaryFolder folder;
        const QString path = folder.filePath(QStringLiteral("default.store"));
        auto opened = test::openFileStore(path);
        ASSERT_TRUE(opened.isOpen());
        ModelContext& context = opened.container->mainContext();
        std::vector<std::function<void()>> held;
        StoreTestAccess::holdCheckpoints(context, &held);
        const qint64 emptySize = fileSize(path);

        // Six megabytes: well over the log's 1,000 pages of 4 KB.
        const QByteArray image = randomBytes(6 * 1024 * 1024);
        Note* note = context.insert(std::make_unique<Note>(QStringLiteral("With a photo")));
        context.insert(std::make_unique<PhotoAttachment>(image, QByteArray("thumb"), 0, note));
        ASSERT_TRUE(context.save());
        EXPECT_EQ(fileSize(path), emptySize) << "the save copied its log into the file itself";
        ASSERT_EQ(held.size(), 1u);

        if (copied) {
            held.front()();
            EXPECT_GT(fileSize(path), image.size());
        }
        // A small save asks for nothing.
        note->setTitle(QStringLiteral("Renamed"));
        ASSERT_TRUE(context.save());
        EXPECT_EQ(held.size(), 1u);

        opened.container.reset();
        auto reopened = test::openFileStore(path);
        ASSERT_TRUE(reopened.isOpen());
        const auto photos = reopened.container->mainContext().fetch<PhotoAttachment>();
        ASSERT_EQ(photos.size(), 1u);
        EXPECT_EQ(photos.front()->imageData(), image);
        EXPECT_EQ(photos.front()->note()->title(), QStringLiteral("Renamed"));
    }
}

TEST(StoreLogCopy, ACopyTheWorkerCouldNotMakeIsMadeByTheNextCommitItself)
{
    test::TemporaryFolder folder;
    std::vector<std::function<void()>> held;
    // No file at the path: the worker's connection is refused.
    WalCheckpointer checkpointer(folder.filePath(QStringLiteral("missing.store")), [] { return true; },
                                 [&held](std::function<void()> job) { held.push_back(std::move(job)); });

    const Commit commits[] = {
        { WalCheckpointer::checkpointPages - 1, false, 0 }, // a small log is left alone
        { WalCheckpointer::checkpointPages, false, 1 },     // a large one goes to a worker
        { 1999, false, 1 },                                 // one copy waits at a time
    };
    expectCommits(checkpointer, held, commits);

    held.front()(); // fails
    EXPECT_TRUE(checkpointer.committed(WalCheckpointer::checkpointPages)) << "the committer copies it";
    EXPECT_EQ(held.size(), 1u);
    // Then the worker is tried again.
    EXPECT_FALSE(checkpointer.committed(WalCheckpointer::checkpointPages));
    EXPECT_EQ(held.size(), 2u);
}

TEST(StoreLogCopy, ALogThatGrowsOnWhileTheWorkerCopiesIsCopiedByTheCommitterToo)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    ASSERT_TRUE(test::openRawConnection(path)); // a file the worker's copy can open
    std::vector<std::function<void()>> held;
    WalCheckpointer checkpointer(path, [] { return true; },
                                 [&held](std::function<void()> job) { held.push_back(std::move(job)); });
    constexpr int threshold = WalCheckpointer::checkpointPages;

    const Commit commits[] = {
        { 1500, false, 1 },                 // first over the threshold at 1,500 pages: the worker's
        { 1500 + threshold - 1, false, 1 }, // it may still catch up
        { 1500 + threshold, true, 1 },      // grown by another threshold: copied here as well
        { 1500 + threshold + 5, true, 1 },  // and by every commit until the log starts again
        { 10, false, 1 },
        { threshold - 1, false, 1 },
        { threshold, false, 1 },            // the worker's copy still waits: no second one
        { 2 * threshold, true, 1 },
    };
    expectCommits(checkpointer, held, commits);

    held.front()(); // the worker takes its turn: once the log starts again, the next copy is its
    EXPECT_FALSE(checkpointer.committed(10));
    EXPECT_FALSE(checkpointer.committed(threshold));
    EXPECT_EQ(held.size(), 2u);
}

TEST(StoreLogCopy, EveryKindOfCommitAsksForACopy)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    auto opened = test::openFileStore(path);
    ASSERT_TRUE(opened.isOpen());
    ModelContext& context = opened.container->mainContext();
    std::vector<std::function<void()>> held;
    StoreTestAccess::holdCheckpoints(context, &held);

    // A statement outside any save commits on its own (six megabytes: over the threshold).
    const SqlValue values[] = { QStringLiteral("written alone"), QString(6 * 1024 * 1024, u'x') };
    ASSERT_TRUE(StoreTestAccess::connection(context).execute(
        QStringLiteral("INSERT INTO \"StoreMetadata\" (key, value) VALUES (?, ?)"), values));
    EXPECT_EQ(held.size(), 1u);
}

// Long jobs take every thread of the global pool until the test lets them go.
class BusyGlobalPool {
public:
    BusyGlobalPool()
    {
        QThreadPool& pool = *QThreadPool::globalInstance();
        for (int i = 0; i < pool.maxThreadCount(); ++i)
            pool.start([this] { m_gate.wait(); });
    }
    ~BusyGlobalPool()
    {
        m_gate.open();
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(int(std::chrono::milliseconds(test::waitLimit).count())));
    }

private:
    test::Gate m_gate;
};

TEST(StoreLogCopy, ALargeLogIsCopiedWhileTheGlobalPoolIsBusy)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    auto opened = test::openFileStore(path);
    ASSERT_TRUE(opened.isOpen());
    ModelContext& context = opened.container->mainContext();
    BusyGlobalPool busy;

    const QByteArray image = randomBytes(6 * 1024 * 1024);
    Note* note = context.insert(std::make_unique<Note>(QStringLiteral("With a photo")));
    context.insert(std::make_unique<PhotoAttachment>(image, QByteArray("thumb"), 0, note));
    ASSERT_TRUE(context.save());
    EXPECT_TRUE(test::pollUntil([&] { return fileSize(path) > image.size(); }))
        << "the log's copy waited behind the pool's jobs";
}

TEST(StoreLogCopy, TheLogStaysBoundedOverManySavesWhileTheGlobalPoolIsBusy)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("default.store"));
    auto opened = test::openFileStore(path);
    ASSERT_TRUE(opened.isOpen());
    ModelContext& context = opened.container->mainContext();
    qint64 pageSize = 0;
    StoreTestAccess::connection(context).query(QStringLiteral("PRAGMA page_size"), {}, [&](const SqliteRow& row) {
        pageSize = row.integer(0);
        return false;
    });
    ASSERT_GT(pageSize, 0);
    // The copies run where the store runs them, counted so that each save comes after the
    // copies asked before it have run, as saves a second apart do.
    std::atomic<int> asked { 0 };
    auto copied = std::make_shared<std::atomic<int>>(0);
    StoreTestAccess::startCheckpoints(context, [&asked, copied](std::function<void()> job) {
        ++asked;
        WalCheckpointer::startOnItsThread([job = std::move(job), copied] {
            job();
            ++*copied;
        });
    });
    BusyGlobalPool busy;

    // About 30 pages a save: 300 saves write the log's threshold several times over.
    Note* note = context.insert(std::make_unique<Note>(QStringLiteral("Photos")));
    qint64 largestLog = 0;
    for (int save = 0; save < 300; ++save) {
        QByteArray image = randomBytes(100 * 1024);
        image[0] = char(save);
        context.insert(std::make_unique<PhotoAttachment>(image, QByteArray("thumb"), save, note));
        ASSERT_TRUE(context.save()) << save;
        largestLog = std::max(largestLog, fileSize(path + QStringLiteral("-wal")));
        ASSERT_TRUE(test::pollUntil([&] { return *copied == asked; })) << "a copy of the log waits at save " << save;
    }
    EXPECT_GT(asked, 1);
    // Each page in the log has a 24-byte header.
    const qint64 largestPages = largestLog / (pageSize + 24);
    EXPECT_LE(largestPages, WalCheckpointer::checkpointPages + 100);
}

} // namespace
} // namespace pellora
