// One process at a time on a store file: the lock beside it, and the app's store opening only
// under it.
#include "store/SharedStore.h"
#include "store/StoreLock.h"

#include "support/ForeignLockHolder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace pellora {
namespace {

TEST(StoreLock, OneHolderAtATimeTheOthersGetTheSentenceAndItIsFreeOnceTheHolderGoes)
{
    test::TemporaryFolder folder;
    const QString store = folder.filePath(QStringLiteral("default.store"));
    StoreError error;
    auto first = StoreLock::acquire(store, &error);
    ASSERT_TRUE(first);
    EXPECT_EQ(QFileInfo(StoreLock::lockFilePath(store)).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions()) << "the lock file is the user's own";

    // A second open of the file (as another process makes) is refused while the first holds it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        StoreError refused;
        EXPECT_FALSE(StoreLock::acquire(store, &refused));
        EXPECT_EQ(refused.failure, StoreFailure::busy);
        EXPECT_EQ(refused.message, "Your notes are open in another copy of Pellora AI. Quit that copy, then open "
                                   "Pellora AI again.");
    }
    first.reset();
    EXPECT_TRUE(StoreLock::acquire(store, &error)) << "a holder that is gone holds nothing";
}

// Another program than the app holding the lock (a backup or sync tool) is named as what it is:
// no copy of Pellora AI is running, so the sentence must not send the user looking for one.
TEST(StoreLock, AnotherProgramHoldingTheLockIsNamedAsSuch)
{
    test::TemporaryFolder folder;
    const QString store = folder.filePath(QStringLiteral("default.store"));
    test::ForeignLockHolder other(StoreLock::lockFilePath(store));
    ASSERT_TRUE(other.held());

    const StoreLock::Holder holder = StoreLock::holder(store);
    EXPECT_EQ(holder.kind, StoreLock::Holder::Kind::anotherProgram);
    EXPECT_EQ(holder.process, other.process());
    EXPECT_EQ(holder.program, QStringLiteral("sleep"));
    StoreError refused;
    EXPECT_FALSE(StoreLock::acquire(store, &refused));
    EXPECT_EQ(refused.failure, StoreFailure::busy);
    EXPECT_EQ(refused.message, QStringLiteral("Your notes are in use by another program, “sleep” (process %1). Quit that "
                                              "program, then open Pellora AI again.").arg(other.process()));
}

TEST(StoreLock, TheHolderLeavesANoteOthersCanRead)
{
    test::TemporaryFolder folder;
    const QString store = folder.filePath(QStringLiteral("default.store"));
    EXPECT_EQ(StoreLock::holderNote(store), QString()) << "no lock file yet";
    auto lock = StoreLock::acquire(store, nullptr);
    ASSERT_TRUE(lock);
    lock->setHolderNote(QStringLiteral("bus:first"));
    lock->setHolderNote(QStringLiteral("bus:2"));
    EXPECT_EQ(StoreLock::holderNote(store), "bus:2") << "a new note replaces the old one whole";
}

// The app's own store (makeModelContainer) opens only under the lock: while another process
// holds it, the outcome is the sentence and nothing is made on disk; once free, it opens.
TEST(StoreLock, TheAppsStoreStaysClosedWhileAnotherProcessHoldsItsLock)
{
    const QString store = defaultStorePath();
    ASSERT_FALSE(store.isEmpty());
    ASSERT_FALSE(QFileInfo::exists(store));
    auto other = StoreLock::acquire(store, nullptr);
    ASSERT_TRUE(other);

    const ModelContainerResult refused = makeModelContainer();
    EXPECT_FALSE(refused.isOpen());
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->message, StoreLock::heldElsewhereSentence());
    EXPECT_FALSE(QFileInfo::exists(store)) << "a refused copy must not even create the store";

    other.reset();
    const ModelContainerResult opened = makeModelContainer();
    EXPECT_TRUE(opened.isOpen()) << (opened.error ? opened.error->message.toStdString() : std::string());
    StoreError error;
    EXPECT_FALSE(StoreLock::acquire(store, &error)) << "the open store keeps its lock";
}

} // namespace
} // namespace pellora
