/*
 * Checks how the chat history file is written, read back and protected. All tests but the last
 * give the store a path in a temporary folder. What a save wrote is mostly read with the JSON
 * decoder or as raw bytes, not through the store, so saving and reading are judged apart. The
 * later tests turn to failed saves, to damaged files that are moved aside, and to the default
 * path, which depends on a switch in the shared Settings.
 */
#include "chat/ChatHistoryStore.h"

#include "base/AppPaths.h"
#include "base/Settings.h"
#include "chat/ChatRecordJson.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cmath>

namespace pellora {
namespace {

// In UTC, so the times don't shift with the zone of the machine that runs the tests.
const QDateTime baseTime(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);

// The id also goes into the title and the message, so records with different ids differ
// throughout, and updatedAt alone sets their place in the saved order.
ChatConversation conversation(const QString& id, const QDateTime& updatedAt)
{
    const ChatMessage question{id + "-q", MessageRole::user, "Question " + id, std::nullopt, updatedAt};
    return ChatConversation{id, "Question " + id, updatedAt, {question}};
}

// A file that can't be opened reads as empty bytes, the same as an empty file, so compare the
// result with known content.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Records a failure for a file that doesn't decode, then goes on with an empty list instead of
// reading an empty result. ASSERT_TRUE can't be used here, as it returns without a value.
QList<ChatConversation> savedList(const QString& path)
{
    const auto decoded = decodeConversationList(readAll(path));
    EXPECT_TRUE(decoded);
    return decoded.value_or(QList<ChatConversation>{});
}

QStringList ids(const QList<ChatConversation>& conversations)
{
    QStringList list;
    for (const ChatConversation& c : conversations)
        list.append(c.id);
    return list;
}

TEST(ChatHistoryStore, SavingKeepsTheNewestFortyNewestFirst)
{
    test::TemporaryFolder folder;
    const ChatHistoryStore store(folder.filePath("chat-history.json"));
    // Forty-one conversations a minute apart, one more than is kept, so just "c0" at baseTime has
    // to fall out.
    QList<ChatConversation> conversations;
    // Handed over in no particular order; "c0" is the oldest.
    for (int i = 40; i >= 0; --i)
        conversations.append(conversation(QStringLiteral("c%1").arg(i), baseTime.addSecs(i * 60)));
    // The loop counts down and so builds the list newest first already. Swapping c37 and c10 puts
    // it out of order, so a save that didn't sort would fail below.
    std::swap(conversations[3], conversations[30]);

    ASSERT_TRUE(store.save(conversations));
    const QList<ChatConversation> saved = savedList(store.fileURL());
    ASSERT_EQ(saved.size(), 40);
    EXPECT_EQ(saved.first().id, "c40");
    EXPECT_EQ(saved.last().id, "c1");
    EXPECT_FALSE(ids(saved).contains("c0"));
    for (qsizetype i = 1; i < saved.size(); ++i)
        EXPECT_GT(saved[i - 1].updatedAt, saved[i].updatedAt);
}

TEST(ChatHistoryStore, EqualTimesKeepTheOrderGiven)
{
    test::TemporaryFolder folder;
    const ChatHistoryStore store(folder.filePath("chat-history.json"));
    // The ids sharing baseTime come as b, a, c, which is not alphabetical, so neither an unstable
    // sort nor a tie broken by id would reliably pass.
    ASSERT_TRUE(store.save({conversation("b", baseTime), conversation("newest", baseTime.addSecs(5)),
                            conversation("a", baseTime), conversation("c", baseTime)}));
    EXPECT_EQ(ids(savedList(store.fileURL())), (QStringList{"newest", "b", "a", "c"}));
}

TEST(ChatHistoryStore, EmptyListWritesAnEmptyArrayReadableByTheUserOnly)
{
    test::TemporaryFolder folder;
    const ChatHistoryStore store(folder.filePath("chat-history.json"));
    ASSERT_TRUE(store.save({}));
    EXPECT_EQ(readAll(store.fileURL()), "[]");
    const QFile::Permissions permissions = QFileInfo(store.fileURL()).permissions();
    EXPECT_TRUE(permissions.testFlags(QFile::ReadOwner | QFile::WriteOwner));
    // Any one of the four bits makes this fail, whereas testFlags above needs both owner bits to
    // be set.
    EXPECT_FALSE(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
    // Hidden files are listed too, as a temporary file may have a name that starts with a dot.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"chat-history.json"})
        << "no temporary file left beside it";
}

TEST(ChatHistoryStore, SavingMakesMissingFoldersPrivately)
{
    test::TemporaryFolder folder;
    // Two levels are missing here, so the save has to make a whole path and not just the last
    // folder.
    const QString path = folder.path() + "/Application Support/Pellora/chat-history.json";
    const ChatHistoryStore store(path);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).absolutePath())) << "making a store touches nothing";
    ASSERT_TRUE(store.save({conversation("only", baseTime)}));
    EXPECT_EQ(ids(savedList(path)), QStringList{"only"});
    EXPECT_EQ(test::modeOf(QFileInfo(path).absolutePath()), 0700u);

    // A folder someone opened to others is closed again by the next save.
    QFile::setPermissions(QFileInfo(path).absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                               | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                                               | QFile::ExeOther);
    ASSERT_TRUE(store.save({conversation("again", baseTime)}));
    EXPECT_EQ(test::modeOf(QFileInfo(path).absolutePath()), 0700u);
}

TEST(ChatHistoryStore, FailedSaveLeavesThePreviousFileWhole)
{
    test::TemporaryFolder folder;
    const ChatHistoryStore store(folder.filePath("chat-history.json"));
    ASSERT_TRUE(store.save({conversation("kept", baseTime)}));
    const QByteArray before = readAll(store.fileURL());

    ChatConversation unwritable = conversation("bad", baseTime.addSecs(60));
    // JSON has no way to write NaN, so this score makes the list impossible to encode. The save
    // must report that and leave the earlier bytes as they were.
    unwritable.messages.append(ChatMessage{"a", MessageRole::assistant, "x",
                                           QList<CitationSource>{CitationSource{"s", 1, ParentType::note, "n", "Note: T",
                                                                                0, 1, "s", "f", {}, std::nan("")}},
                                           baseTime});
    EXPECT_FALSE(store.save({unwritable}));
    EXPECT_EQ(readAll(store.fileURL()), before);

    // Without write permission on the folder no file can be created or replaced in it. The
    // permission is given back before the checks, so the folder can still be cleared away
    // afterwards.
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner);
    const bool written = store.save({conversation("new", baseTime)});
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!written) { // root may write anyway
        EXPECT_EQ(readAll(store.fileURL()), before);
    }
}

TEST(ChatHistoryStore, ReadingGivesTheFileOrderAndNothingWithoutAFile)
{
    test::TemporaryFolder folder;
    const ChatHistoryStore store(folder.filePath("chat-history.json"));
    EXPECT_TRUE(store.readHistory().isEmpty());
    EXPECT_TRUE(QDir(folder.path()).isEmpty()) << "a missing file is not an unreadable one";

    // Handed over oldest first and read back newest first: the order comes from the save, and
    // reading keeps it.
    ASSERT_TRUE(store.save({conversation("old", baseTime), conversation("new", baseTime.addSecs(1))}));
    EXPECT_EQ(ids(store.readHistory()), (QStringList{"new", "old"}));
}

TEST(ChatHistoryStore, UnreadableFileIsKeptAsideBeforeItCanBeOverwritten)
{
    // A single fault, such as a missing member or "User" for "user", makes the whole file
    // unreadable. In the last case the byte 0x01 sits between the closing brace and bracket, where
    // JSON allows only white space.
    const struct {
        const char* name;
        QByteArray content;
    } cases[] = {
        {"object instead of array", R"({"id":"C","title":"T","updatedAt":1,"messages":[]})"},
        {"conversation lacking messages", R"([{"id":"C","title":"T","updatedAt":1}])"},
        {"role User", R"([{"id":"C","title":"T","updatedAt":1,"messages":[{"id":"m","role":"User","content":"x","createdAt":0}]}])"},
        {"one bad byte", "[{\"id\":\"C\",\"title\":\"T\",\"updatedAt\":1,\"messages\":[]}\x01]"},
    };
    for (const auto& c : cases) {
        test::TemporaryFolder folder;
        const QString path = folder.filePath("chat-history.json");
        {
            // The inner block closes the file, which writes out its buffer, before the store opens
            // the same path.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        const ChatHistoryStore store(path);
        // The time is passed in so that the new name is known beforehand: 2 June 2024, 14:30:05
        // local time becomes ".corrupt-20240602-143005".
        const QDateTime now(QDate(2024, 6, 2), QTime(14, 30, 5), Qt::LocalTime);
        QString reported;
        EXPECT_TRUE(store.readHistory(now, &reported).isEmpty()) << c.name;

        const QString keptAside = path + ".corrupt-20240602-143005";
        EXPECT_EQ(reported, keptAside) << c.name;
        EXPECT_FALSE(QFileInfo::exists(path)) << c.name;
        EXPECT_EQ(readAll(keptAside), c.content) << c.name;

        ASSERT_TRUE(store.save({conversation("fresh", baseTime)}));
        EXPECT_EQ(readAll(keptAside), c.content) << c.name << ": the save leaves the kept file alone";
    }
}

TEST(ChatHistoryStore, TestSwitchPutsTheFileInThePrivateTemporaryFolder)
{
    test::TemporaryFolder folder;
    // Declared before settings, which points to it, so that it is destroyed after it.
    QSettings backing(folder.filePath("settings.ini"), QSettings::IniFormat);
    Settings settings(&backing);
    Settings::setSharedForTesting(&settings);

    settings.setUiTestingInMemoryStore(false);
    const QString usual = ChatHistoryStore().fileURL();
    EXPECT_EQ(usual, QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath("chat-history.json"));

    settings.setUiTestingInMemoryStore(true);
    // A new store is made after the switch changes, so the test doesn't expect an existing one to
    // move its file.
    const ChatHistoryStore transient;
    EXPECT_EQ(QFileInfo(transient.fileURL()).absolutePath(), QFileInfo(AppPaths::privateTempDir()).absoluteFilePath());
    EXPECT_EQ(QFileInfo(transient.fileURL()).fileName(), "chat-history.json");
    ASSERT_TRUE(transient.save({conversation("t", baseTime)}));
    EXPECT_FALSE(QFileInfo::exists(usual));
    // The temporary folder of this test holds just the settings; the history was saved elsewhere,
    // so it has to be removed by name.
    QFile::remove(transient.fileURL());

    Settings::setSharedForTesting(nullptr);
}

} // namespace
} // namespace pellora
