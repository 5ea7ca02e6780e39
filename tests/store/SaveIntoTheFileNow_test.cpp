// Saving into the file now at the store's path, after the file opened was replaced under the app:
// what the app held as saved is all in that file afterwards, with the changes pending then, also
// when the store's writer thread had a connection of its own on the file that was opened, and
// when the file put there is a backup older than the last saves.
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/StoreTestSupport.h"
#include "support/EventLoop.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdio>
#include <functional>
#include <map>

namespace pellora {
namespace {

// Over the size from which a save of changed records goes to the writer thread.
QString largeText(char fill)
{
    return QString(ModelContext::defaultBackgroundWriteBytes + 1024, QLatin1Char(fill));
}

void moveOver(const QString& from, const QString& to)
{
    ASSERT_EQ(std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
}

struct StoredBody {
    QString plain;
    std::optional<QByteArray> rich;
    friend bool operator==(const StoredBody&, const StoredBody&) = default;
};

void PrintTo(const StoredBody& body, std::ostream* os)
{
    *os << body.plain.left(40).toStdString() << " (" << body.plain.size() << " characters) / "
        << (body.rich ? body.rich->left(40).toStdString() : std::string("no rich text"));
}

class SaveIntoTheFileNowTest : public test::FileStoreTest {
protected:
    // A copy of the store as it is now, as a backup tool would make it.
    QString makeBackup()
    {
        const QString backup = folder.filePath(QStringLiteral("backup.store"));
        const SqlValue into = backup;
        EXPECT_TRUE(test::openRawConnection(path)->execute(QStringLiteral("VACUUM INTO ?"), std::span(&into, 1)));
        return backup;
    }

    // The writes handed to the writer thread are held until the test runs them.
    void holdWrites()
    {
        StoreTestAccess::startBackgroundWrites(context(), [this](std::function<void()> job) { held.push_back(std::move(job)); });
    }

    void writeOnTheWriterThread()
    {
        auto& ctx = context();
        ctx.saveInBackground();
        ASSERT_TRUE(ctx.isWritingInBackground());
        ASSERT_EQ(held.size(), 1u);
        auto job = std::move(held.front());
        held.clear();
        job();
        ASSERT_TRUE(test::processEventsUntil([&ctx] { return !ctx.isWritingInBackground(); }));
        ASSERT_FALSE(ctx.hasChanges());
    }

    // Every note a new start of the app reads, by title, with its body.
    std::map<std::string, StoredBody> storedNotes()
    {
        container.reset();
        auto reopened = test::openFileStore(path);
        EXPECT_TRUE(reopened.isOpen()) << (reopened.error ? reopened.error->message.toStdString() : std::string());
        std::map<std::string, StoredBody> notes;
        if (!reopened.isOpen())
            return notes;
        for (const Note* note : reopened.container->mainContext().fetch<Note>())
            notes[note->title().value_or(QString()).toStdString()] = StoredBody { note->bodyText(), note->richTextData() };
        return notes;
    }

    std::vector<std::function<void()>> held;
};

TEST_F(SaveIntoTheFileNowTest, NotesSavedIntoItStayAfterTheWriterThreadWritesAgain)
{
    auto& ctx = context();
    holdWrites();
    Note* large = ctx.insert(std::make_unique<Note>(QStringLiteral("small"), QStringLiteral("Large")));
    ASSERT_TRUE(ctx.save());
    const QString backup = makeBackup();
    large->setBodyText(largeText('a'));
    writeOnTheWriterThread();

    moveOver(backup, path);
    large->setTitle(QStringLiteral("Large"));
    large->setRichTextData(QByteArray("rich"));
    StoreError error;
    ASSERT_FALSE(ctx.save(&error));
    ASSERT_EQ(error.failure, StoreFailure::replaced);
    ASSERT_TRUE(ctx.saveIntoFileNowAtPath(&error)) << error.message.toStdString();
    for (int i = 1; i <= 5; ++i) {
        ctx.insert(std::make_unique<Note>(QStringLiteral("body %1").arg(i), QStringLiteral("Saved %1").arg(i)));
        ASSERT_TRUE(ctx.save(&error)) << error.message.toStdString();
    }
    large->setBodyText(largeText('b'));
    writeOnTheWriterThread();

    std::map<std::string, StoredBody> expected { { "Large", { largeText('b'), QByteArray("rich") } } };
    for (int i = 1; i <= 5; ++i)
        expected[QStringLiteral("Saved %1").arg(i).toStdString()] = { QStringLiteral("body %1").arg(i), std::nullopt };
    EXPECT_EQ(storedNotes(), expected);
}

TEST_F(SaveIntoTheFileNowTest, AnOlderBackupGetsEveryNoteSavedSinceWithItsLatestBody)
{
    auto& ctx = context();
    Note* kept = ctx.insert(std::make_unique<Note>(QStringLiteral("kept body"), QStringLiteral("Kept")));
    Note* edited = ctx.insert(std::make_unique<Note>(QStringLiteral("old body"), QStringLiteral("Edited")));
    edited->setRichTextData(QByteArray("old rich"));
    Note* removedValue = ctx.insert(std::make_unique<Note>(QStringLiteral("formatted"), QStringLiteral("Unformatted")));
    removedValue->setRichTextData(QByteArray("formatting"));
    ASSERT_TRUE(ctx.save());
    const QString backup = makeBackup();

    // Saved after the backup was made: a new note, an edited one, a body made plain.
    Note* created = ctx.insert(std::make_unique<Note>(QStringLiteral("created body"), QStringLiteral("Created")));
    created->setRichTextData(QByteArray("created rich"));
    edited->setBodyText(QStringLiteral("new body"));
    edited->setRichTextData(QByteArray("new rich"));
    removedValue->setRichTextData(std::nullopt);
    ASSERT_TRUE(ctx.save());

    moveOver(backup, path);
    kept->setBodyText(QStringLiteral("typed since"));
    StoreError error;
    ASSERT_FALSE(ctx.save(&error));
    ASSERT_EQ(error.failure, StoreFailure::replaced);
    ASSERT_TRUE(ctx.saveIntoFileNowAtPath(&error)) << error.message.toStdString();
    EXPECT_FALSE(ctx.hasChanges());

    const std::map<std::string, StoredBody> expected {
        { "Kept", { QStringLiteral("typed since"), std::nullopt } },
        { "Edited", { QStringLiteral("new body"), QByteArray("new rich") } },
        { "Unformatted", { QStringLiteral("formatted"), std::nullopt } },
        { "Created", { QStringLiteral("created body"), QByteArray("created rich") } },
    };
    EXPECT_EQ(storedNotes(), expected);
}

TEST_F(SaveIntoTheFileNowTest, ABackupCopiedOverTheFileInPlaceIsLeftWholeWhenTheAppCloses)
{
    auto& ctx = context();
    ctx.insert(std::make_unique<Note>(QStringLiteral("in the backup"), QStringLiteral("Backed up")));
    ASSERT_TRUE(ctx.save());
    const QString backup = makeBackup();
    // Saved since, its pages still in the log beside the file.
    for (int i = 0; i < 20; ++i)
        ctx.insert(std::make_unique<Note>(QString(4096, QLatin1Char('x')), QStringLiteral("Since %1").arg(i)));
    ASSERT_TRUE(ctx.save());
    ASSERT_GT(sizeOf(path + QStringLiteral("-wal")), 0);
    {
        QFile source(backup);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QFile target(path);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(target.write(source.readAll()), source.size());
    }
    StoreError error;
    ctx.insert(std::make_unique<Note>(QStringLiteral("typed"), QStringLiteral("Typed")));
    EXPECT_FALSE(ctx.save(&error));
    EXPECT_EQ(error.failure, StoreFailure::replaced);

    // The app quits without saving into it: the copy is left as it was put there, whole.
    const std::map<std::string, StoredBody> expected { { "Backed up", { QStringLiteral("in the backup"), std::nullopt } } };
    EXPECT_EQ(storedNotes(), expected);
}

// A backup copied over the open file in place: the same file, its pages the backup's. Noticed at
// the next save, which writes nothing into it; saving into it then writes back, whole, every note
// it lacks or holds in an older state from what the app holds, and says which bodies' formatting
// the app never read and so could not bring back.
struct InPlaceCopy {
    const char* name;
    bool editedBodyRead; // the edited note's rich text was read before the copy (its note was shown)
};

void PrintTo(const InPlaceCopy& copy, std::ostream* os)
{
    *os << copy.name;
}

class InPlaceCopyTest : public SaveIntoTheFileNowTest, public testing::WithParamInterface<InPlaceCopy> {};

TEST_P(InPlaceCopyTest, IsNoticedAndWrittenBackWholeFromWhatTheAppHolds)
{
    auto& first = context();
    first.insert(std::make_unique<Note>(QStringLiteral("before"), QStringLiteral("Before")));
    Note* edited = first.insert(std::make_unique<Note>(QStringLiteral("old body"), QStringLiteral("Edited")));
    edited->setRichTextData(QByteArray("old rich"));
    ASSERT_TRUE(first.save());
    const QString backup = makeBackup();
    Note* created = first.insert(std::make_unique<Note>(QStringLiteral("created body"), QStringLiteral("Created")));
    created->setRichTextData(QByteArray("created rich"));
    edited->setBodyText(QStringLiteral("new body"));
    edited->setRichTextData(QByteArray("new rich"));
    ASSERT_TRUE(first.save());
    // A later start: the log is in the file, nothing of it left beside it to tell by.
    reopen();
    auto& ctx = context();
    const auto noteTitled = [&ctx](const QString& title) {
        return ctx.fetch<Note>([&title](const Note& note) { return note.title() == title; }).front();
    };
    EXPECT_EQ(noteTitled(QStringLiteral("Created"))->richTextData(), QByteArray("created rich"));
    if (GetParam().editedBodyRead) {
        EXPECT_EQ(noteTitled(QStringLiteral("Edited"))->richTextData(), QByteArray("new rich"));
    }

    const auto identity = fileIdentity(path);
    {
        QFile source(backup);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        QFile target(path);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(target.write(source.readAll()), source.size());
    }
    ASSERT_EQ(fileIdentity(path), identity);
    const QByteArray copied = test::fileDigest(path);

    noteTitled(QStringLiteral("Before"))->setBodyText(QStringLiteral("typed since"));
    StoreError error;
    EXPECT_FALSE(ctx.save(&error));
    EXPECT_EQ(error.failure, StoreFailure::replaced);
    EXPECT_EQ(error.message, saveFailureSentence(StoreFailure::replaced));
    EXPECT_TRUE(ctx.hasChanges());
    EXPECT_EQ(test::fileDigest(path), copied) << "nothing mixed into the copy";

    const bool saved = ctx.saveIntoFileNowAtPath(&error);
    EXPECT_FALSE(ctx.hasChanges());
    std::map<std::string, StoredBody> expected {
        { "Before", { QStringLiteral("typed since"), std::nullopt } },
        { "Edited", { QStringLiteral("new body"), QByteArray("new rich") } },
        { "Created", { QStringLiteral("created body"), QByteArray("created rich") } },
    };
    if (GetParam().editedBodyRead) {
        EXPECT_TRUE(saved) << error.message.toStdString();
    } else {
        // Its formatting was only in the pages written over: the note keeps its latest text, and
        // the loss is said, naming it.
        EXPECT_FALSE(saved);
        EXPECT_TRUE(error.message.contains(QStringLiteral("“Edited”"))) << error.message.toStdString();
        EXPECT_FALSE(error.message.contains(QStringLiteral("“Created”"))) << error.message.toStdString();
        expected["Edited"].rich = std::nullopt;
    }
    EXPECT_EQ(storedNotes(), expected);
}

INSTANTIATE_TEST_SUITE_P(Reads, InPlaceCopyTest,
                         testing::Values(InPlaceCopy { "EveryChangedBodyRead", true },
                                         InPlaceCopy { "AnEditedBodyNeverRead", false }),
                         [](const testing::TestParamInfo<InPlaceCopy>& param) { return std::string(param.param.name); });

} // namespace
} // namespace pellora
