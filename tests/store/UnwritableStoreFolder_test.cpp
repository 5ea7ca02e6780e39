// A store whose folder this process cannot write (another account's folder after a restore, a
// read-only mount), with no journal beside it: it opens for reading, says why it cannot be saved,
// keeps what is changed and writes it once the folder can be written. The app's side runs in a
// child without the super-user's rights, as a user meets such a folder; the test mends the
// folder while the child waits.
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/StoreTestSupport.h"
#include "support/Deadline.h"
#include "support/EventLoop.h"
#include "support/TestChild.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace pellora {
namespace {

constexpr char storeVariable[] = "PELLORA_UNWRITABLE_CHILD_STORE";

// What the child says, told apart from the test framework's own output.
const QString saying = QStringLiteral("child: ");

void say(const QString& line)
{
    std::fputs(qPrintable(saying + line + u'\n'), stdout);
    std::fflush(stdout);
}

Note* noteWithBody(ModelContext& context, const QString& body)
{
    for (Note* note : context.fetch<Note>())
        if (note->bodyText() == body)
            return note;
    return nullptr;
}

// The app's side: opens the store, edits while it cannot be written, and waits for the retry to
// write the edits once the test has mended the folder.
TEST(UnwritableFolderChild, ReadsTheStoreAndWritesItOnceItCan)
{
    if (!qEnvironmentVariableIsSet(storeVariable))
        GTEST_SKIP() << "runs only as a child of UnwritableStoreFolderTest";
    auto result = test::openFileStore(qEnvironmentVariable(storeVariable));
    ASSERT_TRUE(result.isOpen()) << result.error->message.toStdString();
    auto& context = result.container->mainContext();
    Note* stored = noteWithBody(context, QStringLiteral("stored"));
    ASSERT_NE(stored, nullptr) << "the notes are read";
    ASSERT_TRUE(context.saveFailure().has_value()) << "opening says the store cannot be saved";
    say(QStringLiteral("open: ") + context.saveFailure()->message);

    context.setAutosaveDelay(1000);
    context.setRetryDelays(5, 5);
    stored->setTitle(QStringLiteral("Renamed while read-only"));
    context.insert(std::make_unique<Note>(QStringLiteral("typed while read-only")));
    StoreError error;
    EXPECT_FALSE(context.save(&error));
    say(QStringLiteral("save: ") + error.message);
    EXPECT_EQ(error.failure, StoreFailure::readOnly);
    say(QStringLiteral("ready"));

    bool saved = false;
    QObject::connect(&context, &ModelContext::didSave, &context, [&saved] { saved = true; });
    ASSERT_TRUE(test::processEventsUntil([&saved] { return saved; }, int(std::chrono::milliseconds(test::waitLimit).count())))
        << "the retry never wrote the kept changes";
    EXPECT_FALSE(context.hasChanges());
    EXPECT_FALSE(context.saveFailure().has_value());
    say(QStringLiteral("saved"));
}

// The app's side of a store it cannot read: says why.
TEST(UnwritableFolderChild, SaysWhyTheStoreCannotBeOpened)
{
    if (!qEnvironmentVariableIsSet(storeVariable))
        GTEST_SKIP() << "runs only as a child of UnwritableStoreFolderTest";
    auto result = test::openFileStore(qEnvironmentVariable(storeVariable));
    ASSERT_FALSE(result.isOpen());
    say(QStringLiteral("refused: ") + result.error->message);
}

constexpr char changedVariable[] = "PELLORA_UNWRITABLE_CHILD_CHANGED";

QString richTextOf(int index)
{
    return QStringLiteral("rich text %1 ").arg(index).repeated(2000);
}

// The app's side of a store another program writes while the app reads it: what is read after
// the change is the store's, never a damaged file.
TEST(UnwritableFolderChild, ReadsAStoreAnotherProgramChanges)
{
    if (!qEnvironmentVariableIsSet(storeVariable))
        GTEST_SKIP() << "runs only as a child of UnwritableStoreFolderTest";
    auto result = test::openFileStore(qEnvironmentVariable(storeVariable));
    ASSERT_TRUE(result.isOpen()) << result.error->message.toStdString();
    auto& context = result.container->mainContext();
    ASSERT_TRUE(context.saveFailure().has_value()) << "the store is read only";
    Note* kept = noteWithBody(context, QStringLiteral("kept 0"));
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->readRichTextData().value, richTextOf(0).toUtf8()) << "read before the change";
    say(QStringLiteral("ready"));

    const QString changed = qEnvironmentVariable(changedVariable);
    ASSERT_TRUE(test::pollUntil([&changed] { return QFileInfo::exists(changed); })) << "the change never came";
    for (int index = 1; index < 4; ++index) {
        Note* note = noteWithBody(context, QStringLiteral("kept %1").arg(index));
        ASSERT_NE(note, nullptr);
        const LargeValueRead read = note->readRichTextData();
        EXPECT_FALSE(read.failure.has_value()) << read.failure.value_or(QString()).toStdString();
        EXPECT_EQ(read.value, richTextOf(index).toUtf8()) << index;
    }
    say(QStringLiteral("read"));
}

// ---- tests ---------------------------------------------------------------------------------

// What keeps the folder from being written, how the store's sentence names it, and how the user
// mends it.
struct FolderCause {
    const char* name;
    // Makes the store's folder unwritable; false when this machine does not allow it.
    std::function<bool(const QString& folder, const QString& store)> apply;
    std::function<QString(const QString& folder, const QString& store)> why;
    std::function<void(const QString& folder, const QString& store)> mend;
    // Takes away what the test put in place, once nothing uses the folder; may be none.
    std::function<void(const QString& folder)> cleanUp;
};

void PrintTo(const FolderCause& cause, std::ostream* os)
{
    *os << cause.name;
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(int(std::chrono::milliseconds(test::waitLimit).count()))
        && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool giveTo(const QString& path, uid_t owner, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    return ::chown(name.constData(), owner, owner) == 0 && ::chmod(name.constData(), mode) == 0;
}

// "nobody" on Debian: any account other than this process's would do.
constexpr uid_t anotherAccount = 65534;

const FolderCause causes[] = {
    { "AnotherAccountsFolder",
      [](const QString& folder, const QString& store) {
          return ::geteuid() == 0 && giveTo(folder, anotherAccount, 0755) && giveTo(store, anotherAccount, 0644);
      },
      [](const QString&, const QString& store) { return QStringLiteral("you can’t write to the file “%1”").arg(store); },
      [](const QString& folder, const QString& store) {
          ASSERT_TRUE(giveTo(folder, ::geteuid(), 0700) && giveTo(store, ::geteuid(), 0600));
      },
      {} },
    { "ReadOnlyMount",
      [](const QString& folder, const QString&) {
          if (::geteuid() != 0 || !run(QStringLiteral("mount"), { QStringLiteral("--bind"), folder, folder }))
              return false;
          if (run(QStringLiteral("mount"), { QStringLiteral("-o"), QStringLiteral("remount,ro,bind"), folder }))
              return true;
          run(QStringLiteral("umount"), { folder });
          return false;
      },
      [](const QString&, const QString& store) { return QStringLiteral("“%1” is on a disk that can only be read").arg(store); },
      // The app holds the store open: the mount is made writable in place, and taken away after.
      [](const QString& folder, const QString&) {
          ASSERT_TRUE(run(QStringLiteral("mount"), { QStringLiteral("-o"), QStringLiteral("remount,rw,bind"), folder }));
      },
      [](const QString& folder) { run(QStringLiteral("umount"), { QStringLiteral("--lazy"), folder }); } },
};

class UnwritableStoreFolderTest : public testing::TestWithParam<FolderCause> { };

TEST_P(UnwritableStoreFolderTest, OpensForReadingSaysWhyAndWritesOnceItCan)
{
    test::TemporaryFolder home;
    const QString folder = home.filePath(QStringLiteral("notes"));
    const QString store = folder + QStringLiteral("/default.store");
    {
        auto made = test::openFileStore(store);
        ASSERT_TRUE(made.isOpen()) << made.error->message.toStdString();
        made.container->mainContext().insert(std::make_unique<Note>(QStringLiteral("stored")));
        ASSERT_TRUE(made.container->mainContext().save());
    }
    // Closed by its last connection, the store is the file alone.
    for (const char* suffix : { "-wal", "-shm" })
        ASSERT_FALSE(QFileInfo::exists(store + QLatin1String(suffix))) << suffix;
    const QByteArray before = test::fileDigest(store);

    const FolderCause& cause = GetParam();
    if (!cause.apply(folder, store))
        GTEST_SKIP() << "this machine does not let the test make the folder unwritable this way";
    struct Once {
        std::function<void()> run;
        ~Once()
        {
            if (run)
                run();
        }
    };
    const Once cleanUp { [&] {
        if (cause.cleanUp)
            cause.cleanUp(folder);
    } };
    Once mend { [&] { cause.mend(folder, store); } };

    const auto child = test::startTestChildAsAUser(QStringLiteral("UnwritableFolderChild.ReadsTheStoreAndWritesItOnceItCan"),
                                                   { { QString::fromLatin1(storeVariable), store } });
    QStringList said;
    const auto hasSaid = [&](const QString& line) { return said.contains(line); };
    const auto readSaid = [&] {
        while (child->canReadLine()) {
            const QString line = QString::fromUtf8(child->readLine()).trimmed();
            if (line.startsWith(saying))
                said << line.mid(saying.size());
        }
    };
    ASSERT_TRUE(test::pollUntil([&] {
        child->waitForReadyRead(100);
        readSaid();
        return hasSaid(QStringLiteral("ready")) || child->state() == QProcess::NotRunning;
    })) << "the child never got as far as its first save";
    ASSERT_TRUE(hasSaid(QStringLiteral("ready"))) << child->readAll().constData() << said.join(u'\n').toStdString();

    const QString sentence = readOnlyStoreSentence(cause.why(folder, store));
    EXPECT_TRUE(hasSaid(QStringLiteral("open: ") + sentence)) << said.join(u'\n').toStdString();
    EXPECT_TRUE(hasSaid(QStringLiteral("save: ") + sentence)) << said.join(u'\n').toStdString();
    EXPECT_EQ(test::fileDigest(store), before) << "nothing is written while the folder refuses it";
    for (const char* suffix : { "-wal", "-shm", "-journal" })
        EXPECT_FALSE(QFileInfo::exists(store + QLatin1String(suffix))) << suffix;

    // The user mends the folder while the app runs: the kept changes are written by the retry.
    std::exchange(mend.run, {})();
    ASSERT_TRUE(child->waitForFinished(int(std::chrono::milliseconds(test::waitLimit).count())));
    readSaid();
    EXPECT_EQ(child->exitCode(), 0) << child->readAll().constData();
    EXPECT_TRUE(hasSaid(QStringLiteral("saved"))) << said.join(u'\n').toStdString();

    auto reopened = test::openFileStore(store);
    ASSERT_TRUE(reopened.isOpen()) << reopened.error->message.toStdString();
    auto& context = reopened.container->mainContext();
    ASSERT_NE(noteWithBody(context, QStringLiteral("typed while read-only")), nullptr);
    ASSERT_NE(noteWithBody(context, QStringLiteral("stored")), nullptr);
    EXPECT_EQ(noteWithBody(context, QStringLiteral("stored"))->title(), QStringLiteral("Renamed while read-only"));
}

// A store whose journal still holds changes can only be read by making its index beside it: in
// another account's folder it is refused with why, never called a file in the wrong format.
TEST(UnwritableStoreFolder, AStoreWithChangesWaitingInItsJournalSaysWhyItCannotBeRead)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another account needs the tests to run as root";
    test::TemporaryFolder home;
    const QString folder = home.filePath(QStringLiteral("notes"));
    const QString store = folder + QStringLiteral("/default.store");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        const QString original = home.filePath(QStringLiteral("original/default.store"));
        auto made = test::openFileStore(original);
        ASSERT_TRUE(made.isOpen());
        made.container->mainContext().insert(std::make_unique<Note>(QStringLiteral("waiting in the journal")));
        ASSERT_TRUE(made.container->mainContext().save());
        // Copied while open: the note is in the journal only, and no index is beside the copy.
        ASSERT_TRUE(QFile::copy(original, store));
        ASSERT_TRUE(QFile::copy(original + QStringLiteral("-wal"), store + QStringLiteral("-wal")));
        ASSERT_GT(QFileInfo(store + QStringLiteral("-wal")).size(), 0);
    }
    ASSERT_TRUE(giveTo(folder, anotherAccount, 0755) && giveTo(store, anotherAccount, 0644)
                && giveTo(store + QStringLiteral("-wal"), anotherAccount, 0644));

    const auto child = test::startTestChildAsAUser(QStringLiteral("UnwritableFolderChild.SaysWhyTheStoreCannotBeOpened"),
                                                   { { QString::fromLatin1(storeVariable), store } });
    ASSERT_TRUE(child->waitForFinished(int(std::chrono::milliseconds(test::waitLimit).count())));
    QString refusal;
    for (const QByteArray& line : child->readAllStandardOutput().split('\n'))
        if (const QString text = QString::fromUtf8(line).trimmed(); text.startsWith(saying + QStringLiteral("refused: ")))
            refusal = text.mid(saying.size() + 9);
    EXPECT_EQ(child->exitCode(), 0);
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("The file “%1” couldn’t be read because you can’t write to the file “%1” (")
                                       .arg(store)))
        << refusal.toStdString();
    EXPECT_FALSE(refusal.contains(QStringLiteral("correct format"))) << refusal.toStdString();
    EXPECT_FALSE(QFileInfo::exists(store + QStringLiteral("-shm")));
    for (const QString& path : { folder, store, store + QStringLiteral("-wal") })
        giveTo(path, ::geteuid(), 0700);
}

// The owner of a folder this process may not write changes the store in it (a sync tool, the
// owner's own copy of the app) while the app reads it: the app reads the store as it now stands.
TEST(UnwritableStoreFolder, AStoreChangedByItsOwnerWhileReadIsReadAgainNotCalledDamaged)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another account needs the tests to run as root";
    test::TemporaryFolder home;
    const QString folder = home.filePath(QStringLiteral("notes"));
    const QString store = folder + QStringLiteral("/default.store");
    {
        auto made = test::openFileStore(store);
        ASSERT_TRUE(made.isOpen()) << made.error->message.toStdString();
        auto& context = made.container->mainContext();
        for (int index = 0; index < 4; ++index) {
            context.insert(std::make_unique<Note>(QStringLiteral("filler %1").arg(index)))
                ->setRichTextData(QByteArray(200 * 1024, char('a' + index)));
            context.insert(std::make_unique<Note>(QStringLiteral("kept %1").arg(index)))->setRichTextData(richTextOf(index).toUtf8());
        }
        ASSERT_TRUE(context.save());
    }
    ASSERT_TRUE(giveTo(folder, anotherAccount, 0755) && giveTo(store, anotherAccount, 0644));
    const QString changed = home.filePath(QStringLiteral("changed"));
    const auto child = test::startTestChildAsAUser(QStringLiteral("UnwritableFolderChild.ReadsAStoreAnotherProgramChanges"),
                                                   { { QString::fromLatin1(storeVariable), store },
                                                     { QString::fromLatin1(changedVariable), changed } });
    QStringList said;
    QByteArray output; // all of it, for a failure's message
    const auto readSaid = [&] {
        while (child->canReadLine()) {
            const QByteArray read = child->readLine();
            output += read;
            const QString line = QString::fromUtf8(read).trimmed();
            if (line.startsWith(saying))
                said << line.mid(saying.size());
        }
    };
    ASSERT_TRUE(test::pollUntil([&] {
        child->waitForReadyRead(100);
        readSaid();
        return said.contains(QStringLiteral("ready")) || child->state() == QProcess::NotRunning;
    }));
    ASSERT_TRUE(said.contains(QStringLiteral("ready"))) << (output + child->readAll()).constData();

    // The owner's change moves every page: the fillers go and the file is written anew.
    {
        auto db = test::openRawConnection(store);
        ASSERT_TRUE(db->executeScript(QStringLiteral("DELETE FROM Note_richTextData WHERE owner IN "
                                                     "(SELECT pk FROM Note WHERE bodyText LIKE 'filler%'); "
                                                     "DELETE FROM Note WHERE bodyText LIKE 'filler%'; VACUUM")));
    }
    QFile flag(changed);
    ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
    flag.close();

    ASSERT_TRUE(child->waitForFinished(int(std::chrono::milliseconds(test::waitLimit).count())));
    readSaid();
    output += child->readAll();
    EXPECT_EQ(child->exitCode(), 0) << output.constData();
    EXPECT_TRUE(said.contains(QStringLiteral("read"))) << output.constData();
    for (const QString& path : { folder, store })
        giveTo(path, ::geteuid(), 0700);
}

INSTANTIATE_TEST_SUITE_P(Causes, UnwritableStoreFolderTest, testing::ValuesIn(causes),
                         [](const testing::TestParamInfo<FolderCause>& param) { return std::string(param.param.name); });

} // namespace
} // namespace pellora
