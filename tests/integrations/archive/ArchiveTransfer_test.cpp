/*
 * Sends notes through an archive file and back, and stops an import halfway by destroying its
 * transfer. The round trip starts an export, waits for its result in the event loop, imports the
 * file into an empty store and compares snapshots of both. The stopped import reads from a named
 * pipe fed by a second thread, which never delivers a complete document, so the import can't end
 * by itself and the amount written shows when the reading stopped.
 */
#include "integrations/ArchiveTransfer.h"

#include "integrations/archive/ArchiveTestSupport.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace pellora {
namespace {

// Call this right after a successful start, before any events are processed: the spy sees only
// signals sent after it is attached.
SettingsResult waitForResult(ArchiveTransfer& transfer)
{
    QSignalSpy finished(&transfer, &ArchiveTransfer::finished);
    // The ASSERT macros can't be used in a function that returns a value, so the test continues
    // after a timeout and gets an empty result, which then fails its comparison.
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
    // A parent link gives the import a relation between notes to restore, not only their fields.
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
    // Connected only after the export is over, so the list holds the import's progress alone.
    QObject::connect(&transfer, &ArchiveTransfer::progressChanged, [&] { progress.push_back(transfer.progress()); });
    ASSERT_TRUE(transfer.startImport(path, fresh->mainContext()));
    EXPECT_EQ(waitForResult(transfer),
              (SettingsResult { false, QStringLiteral("Import Complete"), QStringLiteral("Imported 2 notes.") }));
    EXPECT_EQ(test::LibrarySnapshot::of(fresh->mainContext()), test::LibrarySnapshot::of(from));
    // From the start to the whole, never backwards, then cleared with the transfer.
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), 0.0);
    // The last entry is left out because it is the cleared, negative value. A run might give 0.0,
    // 0.5, 1.0, -1.0: the first three must rise, end()[-2] is the 1.0 and back() is below zero.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end() - 1));
    EXPECT_EQ(progress.end()[-2], 1.0);
    EXPECT_LT(progress.back(), 0.0);

    QFile broken(folder.filePath(QStringLiteral("broken.json")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Valid JSON, so the failure comes from the missing field and not from the parser. The same
    // transfer object is reused, which also shows that it accepts new work after finishing.
    broken.write("{\"version\":2}");
    broken.close();
    ASSERT_TRUE(transfer.startImport(broken.fileName(), fresh->mainContext()));
    EXPECT_EQ(waitForResult(transfer),
              (SettingsResult { true, QStringLiteral("Import Failed"),
                                QStringLiteral("This file isn't a note archive: the document has no “exportedAt”.") }));
}

// Writes an archive into a named pipe for as long as someone reads it, up to `offered` bytes: a
// note whose title never ends. Counts what went through.
class EndlessArchive {
public:
    // 256 MiB, a ceiling that ends the writer even if the reader never stops; reaching it is what
    // the test counts as failure.
    static constexpr qint64 offered = qint64(256) * 1024 * 1024;

    explicit EndlessArchive(const QString& path)
        : m_pathText(path)
        , m_path(QFile::encodeName(path))
    {
        // The thread starts only once the pipe exists, and in the constructor's body, when the
        // members it uses are already initialized.
        m_ready = ::mkfifo(m_path.constData(), 0600) == 0;
        if (m_ready)
            m_writer = std::thread([this] { write(); });
    }
    ~EndlessArchive()
    {
        // finish may have joined the thread already, and it was never started if the pipe couldn't
        // be made. Destroying a thread that is still joinable would end the process.
        if (m_writer.joinable())
            m_writer.join();
    }

    bool ready() const { return m_ready; }
    const QString& path() const { return m_pathText; }
    qint64 written() const { return m_written; }
    // Call once, and only when ready() is true, since joining a thread that isn't running throws.
    // Afterwards written() is final.
    void finish() { m_writer.join(); }

private:
    void write()
    {
        // Opening for writing waits for a reader; without one within the deadline, nothing is written.
        int fd = -1;
        for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             fd < 0 && std::chrono::steady_clock::now() < deadline;) {
            // A non-blocking open for writing fails while nobody has the pipe open for reading, so
            // it is retried every 5 ms until the deadline. A blocking open could wait forever, and
            // the join with it.
            fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (fd < 0)
            return;
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // The title's string is opened but never closed, so a parser has to keep reading.
        const QByteArray start = R"({"version":2,"exportedAt":"","notes":[{"title":")";
        const QByteArray piece(64 * 1024, 't');
        // With blocking writes a full pipe holds the writer back, so the count stays close to what
        // the reader has taken. The loop ends at the ceiling or on a failed write, which returns
        // -1 and isn't counted.
        for (qint64 n = ::write(fd, start.constData(), static_cast<size_t>(start.size())); n > 0 && m_written < offered;) {
            m_written += n;
            n = ::write(fd, piece.constData(), static_cast<size_t>(piece.size())); // fails once the reader is gone
        }
        ::close(fd);
    }

    QString m_pathText;
    QByteArray m_path;
    bool m_ready = false;
    // Atomic because the test polls it while the writer thread is still adding to it.
    std::atomic<qint64> m_written { 0 };
    std::thread m_writer;
};

TEST(ArchiveTransferTest, ClosingTheWindowStopsAnImportAtOnce)
{
    // A write to a pipe nobody reads any more fails instead of ending the process.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    test::TemporaryFolder folder;
    // Declared after the folder and so destroyed before it: the writer is joined before the pipe's
    // folder is removed.
    EndlessArchive archive(folder.filePath(QStringLiteral("endless.json")));
    ASSERT_TRUE(archive.ready());
    const auto store = test::makeMemoryContainer();
    {
        ArchiveTransfer transfer;
        QSignalSpy finished(&transfer, &ArchiveTransfer::finished);
        ASSERT_TRUE(transfer.startImport(archive.path(), store->mainContext()));
        // 4 MiB is far more than a pipe holds by default, so this much can only have passed if the
        // import is really reading.
        ASSERT_TRUE(test::processEventsUntil([&] { return archive.written() > 4 * 1024 * 1024; }));
        EXPECT_TRUE(finished.isEmpty());
    } // as the settings window's Data tab goes when the window closes
    // Joining comes before the signal handler is restored; otherwise the writer's last write could
    // still raise SIGPIPE with its default action and end the process.
    archive.finish();
    std::signal(SIGPIPE, previous);
    // Less than the full offer means a write failed, and that happens once the import has closed
    // its end of the pipe.
    EXPECT_LT(archive.written(), EndlessArchive::offered) << "the reading went on after the window closed";
    // The store outlives the transfer, so it can still be asked here, and it must hold nothing
    // from the abandoned import.
    EXPECT_EQ(store->mainContext().fetchCount<Note>(), 0);
}

} // namespace
} // namespace pellora
