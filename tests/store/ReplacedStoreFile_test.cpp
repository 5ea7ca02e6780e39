// The store file replaced under the running app (a backup restored, a sync tool) or removed: a
// save must not go into the file that was opened, which nobody will open again, and report it
// saved. It is refused with a sentence saying so, the changes stay pending, and the user can have
// them saved into the file now at the path: a file made again, or a backup of this store, never
// another store's notes.
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/StoreTestSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <functional>

namespace pellora {
namespace {

struct Replacement {
    const char* name;
    // Puts something else at the store's path (or nothing). `backup` is a copy of the store made
    // after its first save, `foreign` another store whose note has the same key as the store's.
    std::function<void(const QString& path, const QString& backup, const QString& foreign)> make;
    bool takesTheChanges; // whether the changes can be saved into what is at the path now
    const char* ownNote = nullptr; // a note of the file's own, kept beside the changes saved into it
};

void PrintTo(const Replacement& replacement, std::ostream* os)
{
    *os << replacement.name;
}

void moveOver(const QString& from, const QString& to)
{
    ASSERT_EQ(std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
}

const Replacement replacements[] = {
    { "ABackupOfThisStoreRestored",
      [](const QString& path, const QString& backup, const QString&) { moveOver(backup, path); }, true, nullptr },
    // Its own note took the key the store's new note has: the new note moves past it.
    { "ABackupWithANoteOfItsOwnRestored",
      [](const QString& path, const QString& backup, const QString&) {
          auto opened = test::openFileStore(backup);
          ASSERT_TRUE(opened.isOpen());
          opened.container->mainContext().insert(std::make_unique<Note>(QStringLiteral("the backup's own")));
          ASSERT_TRUE(opened.container->mainContext().save());
          opened = {};
          ASSERT_FALSE(QFileInfo::exists(backup + QStringLiteral("-wal"))) << "the backup is one whole file";
          moveOver(backup, path);
      },
      true, "the backup's own: " },
    { "AnotherStorePutInItsPlace",
      [](const QString& path, const QString&, const QString& foreign) { moveOver(foreign, path); }, false, nullptr },
    { "TheFileRemoved",
      [](const QString& path, const QString&, const QString&) { ASSERT_TRUE(QFile::remove(path)); }, true, nullptr },
};

class ReplacedStoreFileTest : public test::FileStoreTest, public testing::WithParamInterface<Replacement> {
protected:
    QStringList storedTitles()
    {
        auto reopened = test::openFileStore(path);
        if (!reopened.isOpen())
            return { QStringLiteral("(does not open: %1)").arg(reopened.error->message) };
        QStringList titles;
        for (const Note* note : reopened.container->mainContext().fetch<Note>())
            titles << note->bodyText() + QStringLiteral(": ") + note->title().value_or(QString());
        titles.sort();
        return titles;
    }
};

TEST_P(ReplacedStoreFileTest, ASaveIsRefusedTheChangesStayAndGoIntoTheFileNowThereOnlyIfItIsThisStore)
{
    auto& ctx = context();
    Note* note = ctx.insert(std::make_unique<Note>(QStringLiteral("kept")));
    ASSERT_TRUE(ctx.save());
    const QString backup = folder.filePath(QStringLiteral("backup.store"));
    const SqlValue into = backup;
    ASSERT_TRUE(test::openRawConnection(path)->execute(QStringLiteral("VACUUM INTO ?"), std::span(&into, 1)));
    const QString foreign = folder.filePath(QStringLiteral("foreign.store"));
    {
        auto made = test::openFileStore(foreign);
        ASSERT_TRUE(made.isOpen());
        made.container->mainContext().insert(std::make_unique<Note>(QStringLiteral("someone else's")));
        ASSERT_TRUE(made.container->mainContext().save());
    }

    GetParam().make(path, backup, foreign);
    const QByteArray atThePath = test::fileDigest(path);
    note->setTitle(QStringLiteral("Edited"));
    ctx.insert(std::make_unique<Note>(QStringLiteral("new")));
    StoreError error;
    EXPECT_FALSE(ctx.save(&error));
    EXPECT_EQ(error.failure, StoreFailure::replaced);
    EXPECT_EQ(error.message, saveFailureSentence(StoreFailure::replaced));
    EXPECT_TRUE(ctx.hasChanges()) << "the changes stay pending";
    ASSERT_TRUE(ctx.saveFailure().has_value());
    EXPECT_EQ(ctx.saveFailure()->failure, StoreFailure::replaced);
    EXPECT_EQ(test::fileDigest(path), atThePath) << "what is at the path now is not written to";
    EXPECT_FALSE(ctx.save(&error)) << "nor by a later save";

    // The user's answer to the offer: save them into the file now at the path.
    const bool saved = ctx.saveIntoFileNowAtPath(&error);
    if (!GetParam().takesTheChanges) {
        EXPECT_FALSE(saved);
        EXPECT_TRUE(error.message.contains(QStringLiteral("holds other notes"))) << error.message.toStdString();
        EXPECT_TRUE(ctx.hasChanges());
        EXPECT_EQ(test::fileDigest(path), atThePath) << "another store's notes are never written over";
        // The app quits: the log of the file it opened must not become the new file's.
        container.reset();
        EXPECT_EQ(storedTitles(), QStringList { QStringLiteral("someone else's: ") });
        return;
    }
    ASSERT_TRUE(saved) << error.message.toStdString();
    EXPECT_FALSE(ctx.hasChanges());
    container.reset();
    QStringList expected { QStringLiteral("kept: Edited"), QStringLiteral("new: ") };
    if (GetParam().ownNote != nullptr)
        expected << QString::fromUtf8(GetParam().ownNote);
    expected.sort();
    EXPECT_EQ(storedTitles(), expected);
}

INSTANTIATE_TEST_SUITE_P(Ways, ReplacedStoreFileTest, testing::ValuesIn(replacements),
                         [](const testing::TestParamInfo<Replacement>& param) { return std::string(param.param.name); });

} // namespace
} // namespace pellora
