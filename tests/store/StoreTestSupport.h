#pragma once

#include "store/AppEntities.h"
#include "store/ModelContainer.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/SqliteStore.h"
#include "support/Gate.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace pellora {

// Reaches the SQL connection under a context, to make the store misbehave (a full disk, an
// impatient lock) as only the context's own connection can.
struct StoreTestAccess {
    static SqliteConnection& connection(ModelContext& context) { return *context.m_store->m_connection; }
    // Keeps the copies of the store's log into its file that commits ask for in `held`, for the
    // test to run when it chooses.
    static void holdCheckpoints(ModelContext& context, std::vector<std::function<void()>>* held)
    {
        startCheckpoints(context, [held](std::function<void()> job) { held->push_back(std::move(job)); });
    }

    // Has the writes a context hands to its worker started by `start` (held by the test, or run
    // on a thread it chooses).
    static void startBackgroundWrites(ModelContext& context, BackgroundStoreWriter::Start start)
    {
        context.m_writer = std::make_unique<BackgroundStoreWriter>(std::move(start));
    }

    // The store's busy timeout, its own connection's and a writer's on its worker.
    static void setBusyTimeout(ModelContext& context, int milliseconds) { context.m_store->setBusyTimeout(milliseconds); }

    // Has the copies that commits ask for started by `start`.
    static void startCheckpoints(ModelContext& context, WalCheckpointer::Start start)
    {
        context.m_store->startCheckpointsOnAWorker(std::move(start));
    }
};

} // namespace pellora

namespace pellora::test {

// The app's store in memory, with autosave off so that tests decide when changes are written.
inline ModelContainerResult openMemoryStore()
{
    auto result = ModelContainer::create(appEntities(), StoreConfiguration { true, {} });
    EXPECT_TRUE(result.isOpen()) << (result.error ? result.error->message.toStdString() : std::string());
    if (result.container)
        result.container->mainContext().setAutosaveDelay(0);
    return result;
}

inline std::shared_ptr<ModelContainer> makeMemoryContainer()
{
    return openMemoryStore().container;
}

// A fresh in-memory store for each test: `container` and its `context()`.
class MemoryStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        container = makeMemoryContainer();
        ASSERT_TRUE(container);
    }
    ModelContext& context() { return container->mainContext(); }

    std::shared_ptr<ModelContainer> container;
};

inline ModelContainerResult openFileStore(const QString& path)
{
    auto result = ModelContainer::create(appEntities(), StoreConfiguration { false, path });
    if (result.container)
        result.container->mainContext().setAutosaveDelay(0);
    return result;
}

// The app's store in a file of a fresh folder for each test, which a test opens again as a new
// start of the app would (values read on use are then unread).
class FileStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        path = folder.filePath(QStringLiteral("store/default.store"));
        reopen();
    }

    void reopen()
    {
        container.reset();
        auto result = openFileStore(path);
        ASSERT_TRUE(result.isOpen()) << result.error->message.toStdString();
        container = result.container;
    }

    ModelContext& context() { return container->mainContext(); }

    TemporaryFolder folder;
    QString path;
    std::shared_ptr<ModelContainer> container;
};

// A connection of its own to the store file, as another program would open it.
inline std::unique_ptr<SqliteConnection> openRawConnection(const QString& path)
{
    SqliteConnection::Error error;
    auto db = SqliteConnection::open(path, SqliteConnection::Mode::ReadWriteCreate, &error);
    EXPECT_TRUE(db) << error.message.toStdString();
    return db;
}

// Another record's change the store can never take, as when another program deleted the row of a
// note that has an edit pending here: every later save refuses that change alone.
inline Note* addStuckChange(ModelContext& context)
{
    Note* stuck = context.insert(std::make_unique<Note>(QStringLiteral("Edited elsewhere")));
    EXPECT_TRUE(context.save());
    stuck->setTitle(QStringLiteral("Edited here"));
    EXPECT_TRUE(StoreTestAccess::connection(context).execute(QStringLiteral("DELETE FROM Note WHERE pk = ?"),
                                                             std::vector<SqlValue> { stuck->storeKey() }));
    return stuck;
}

// Makes the store refuse every write, as a read-only file does, until `refusing` is false.
inline void setRefusingWrites(ModelContext& context, bool refusing)
{
    EXPECT_TRUE(StoreTestAccess::connection(context).execute(refusing ? QStringLiteral("PRAGMA query_only = ON")
                                                                      : QStringLiteral("PRAGMA query_only = OFF")));
}

// Makes the store fail to read the values its records keep outside their rows in `sideTable`
// ("Note_richTextData", "PhotoAttachment_imageData", …), as a damaged page or a passing SQLite
// error does, until `unreadable` is false again. Values already read stay at hand: the test
// reads them after opening the store file again.
inline void setSideTableUnreadable(ModelContext& context, const QString& sideTable, bool unreadable)
{
    const QString away = sideTable + QStringLiteral("_away");
    const QString sql = QStringLiteral("ALTER TABLE \"%1\" RENAME TO \"%2\"");
    EXPECT_TRUE(StoreTestAccess::connection(context).execute(unreadable ? sql.arg(sideTable, away)
                                                                        : sql.arg(away, sideTable)));
}

// Runs the writes `context` hands to its worker on a thread of the test's, each once `gate` is
// open, so that what the test does meanwhile certainly happens while the write is out. Made after
// the context, so that it goes first.
class GatedBackgroundWrites {
public:
    explicit GatedBackgroundWrites(ModelContext& context)
    {
        StoreTestAccess::startBackgroundWrites(context, [this](std::function<void()> job) {
            if (m_thread.joinable())
                m_thread.join();
            m_thread = std::thread([this, job = std::move(job)] {
                gate.wait();
                job();
            });
        });
    }
    ~GatedBackgroundWrites()
    {
        gate.open();
        if (m_thread.joinable())
            m_thread.join();
    }
    GatedBackgroundWrites(const GatedBackgroundWrites&) = delete;
    GatedBackgroundWrites& operator=(const GatedBackgroundWrites&) = delete;

    Gate gate;

private:
    std::thread m_thread;
};

inline QByteArray fileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace pellora::test
