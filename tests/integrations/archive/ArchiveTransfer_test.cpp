#include "integrations/ArchiveTransfer.h"

#include "integrations/archive/ArchiveTestSupport.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include <algorithm>

namespace pellora {
namespace {

SettingsResult waitForResult(ArchiveTransfer& transfer)
{
    QSignalSpy finished(&transfer, &ArchiveTransfer::finished);
    EXPECT_TRUE(test::processEventsUntil([&] { return finished.count() == 1; }));
    EXPECT_FALSE(transfer.isRunning());
    return finished.isEmpty() ? SettingsResult {} : finished.front().front().value<SettingsResult>();
}

TEST(ArchiveTransferTest, ExportsOnAWorkerAndImportsTheFileBack)
{
    test::TemporaryFolder folder;
    const QString path = folder.filePath(QStringLiteral("notes.json"));
    const auto source = test::makeMemoryContainer();
    ModelContext& from = source->mainContext();
    Note* parent = from.insert(std::make_unique<Note>(QStringLiteral("Parent")));
    Note* child = from.insert(std::make_unique<Note>(QStringLiteral("Child")));
    ASSERT_TRUE(child->setParentNote(parent));
    for (Note* note : { parent, child }) { // the archive keeps whole seconds
        note->setCreatedAt(test::utc("2024-05-01T10:00:00Z"));
        note->setUpdatedAt(test::utc("2024-05-02T10:00:00Z"));
    }
    ASSERT_TRUE(from.save());

    ArchiveTransfer transfer;
    ASSERT_TRUE(transfer.startExport(from.fetch<Note>(), path));
    EXPECT_TRUE(transfer.isRunning());
    EXPECT_FALSE(transfer.startImport(path, from)) << "one transfer at a time";
    EXPECT_EQ(waitForResult(transfer), (SettingsResult { false, QStringLiteral("Export Complete"),
                                                         QStringLiteral("Exported 2 notes, including formatting and photos.") }));

    const auto fresh = test::makeMemoryContainer();
    std::vector<double> progress;
    QObject::connect(&transfer, &ArchiveTransfer::progressChanged, [&] { progress.push_back(transfer.progress()); });
    ASSERT_TRUE(transfer.startImport(path, fresh->mainContext()));
    EXPECT_EQ(waitForResult(transfer),
              (SettingsResult { false, QStringLiteral("Import Complete"), QStringLiteral("Imported 2 notes.") }));
    EXPECT_EQ(test::LibrarySnapshot::of(fresh->mainContext()), test::LibrarySnapshot::of(from));
    // From the start to the whole, never backwards, then cleared with the transfer.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end() - 1));
    EXPECT_EQ(progress.end()[-2], 1.0);
    EXPECT_LT(progress.back(), 0.0);

    QFile broken(folder.filePath(QStringLiteral("broken.json")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("{\"version\":2}");
    broken.close();
    ASSERT_TRUE(transfer.startImport(broken.fileName(), fresh->mainContext()));
    EXPECT_EQ(waitForResult(transfer),
              (SettingsResult { true, QStringLiteral("Import Failed"),
                                QStringLiteral("This file isn't a note archive: the document has no “exportedAt”.") }));
}

} // namespace
} // namespace pellora
