#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"
#include "store/StoreTestSupport.h"
#include "store/WalCheckpointer.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QRandomGenerator>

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

    struct Commit {
        int walPages;
        bool copyHere;
        std::size_t queued;
    };
    const Commit commits[] = {
        { WalCheckpointer::checkpointPages - 1, false, 0 }, // a small log is left alone
        { WalCheckpointer::checkpointPages, false, 1 },     // a large one goes to a worker
        { 5000, false, 1 },                                 // one copy waits at a time
    };
    for (const Commit& commit : commits) {
        EXPECT_EQ(checkpointer.committed(commit.walPages), commit.copyHere) << commit.walPages;
        EXPECT_EQ(held.size(), commit.queued) << commit.walPages;
    }

    held.front()(); // fails
    EXPECT_TRUE(checkpointer.committed(WalCheckpointer::checkpointPages)) << "the committer copies it";
    EXPECT_EQ(held.size(), 1u);
    // Then the worker is tried again.
    EXPECT_FALSE(checkpointer.committed(WalCheckpointer::checkpointPages));
    EXPECT_EQ(held.size(), 2u);
}

} // namespace
} // namespace pellora
