// A sub-note chain thousands deep arrives in an archive: it is imported, sent to Deleted Notes,
// partly deleted for good and emptied out of the trash, and the library's saves go on through
// all of it.
#include "app/mainwindow/MainWindowFixture.h"

#include "integrations/NoteArchive.h"
#include "store/StoreError.h"
#include "store/SubNoteDepth.h"

namespace pellora::test {
namespace {

constexpr int chainLength = 5'000;

QString chainId(int level)
{
    return QStringLiteral("chain-%1").arg(level);
}

// Each note names the one before it as its parent, and parents precede their children in the
// archive. Level 0 has no parent and is the root of the whole chain.
QByteArray chainArchive()
{
    NoteArchive::Container archive;
    archive.exportedAt = QStringLiteral("2026-03-01T10:00:00Z");
    for (int level = 0; level < chainLength; ++level) {
        NoteArchive::ArchivedNote note;
        note.id = chainId(level);
        note.bodyText = QStringLiteral("level %1").arg(level);
        note.color = Note::defaultColor;
        note.noteType = QStringLiteral("sticky");
        note.createdAt = note.updatedAt = archive.exportedAt;
        if (level > 0)
            note.parentID = chainId(level - 1);
        archive.notes.push_back(std::move(note));
    }
    return NoteArchive::encode(archive);
}

// Counts parents in a loop, not by recursion, so depth costs time but no stack. A note without a
// parent is at level 0.
int levelOf(const Note* note)
{
    int level = 0;
    for (const Note* above = note->parentNote(); above != nullptr; above = above->parentNote())
        ++level;
    return level;
}

using DeepSubNoteChain = MainWindowFixture;

TEST_F(DeepSubNoteChain, ImportedTrashedPurgedAndEmptiedThenAnEditSaves)
{
    Note* kept = addNote("Kept", "stays in the library");
    ASSERT_TRUE(context().save());

    NoteArchiveError importError;
    const auto counts = NoteArchive::importArchive(chainArchive(), context(), &importError);
    ASSERT_TRUE(counts) << importError.message.toStdString();
    // Levels run from 0 to 4,999, so those beyond the limit number 4,999 minus the limit: were the
    // limit 100, the third count would be 4,899.
    EXPECT_EQ(*counts, (NoteArchive::ImportCounts { chainLength, 0, chainLength - 1 - maximumSubNoteLevel }));
    int deepest = 0;
    for (const Note* note : context().fetch<Note>())
        deepest = std::max(deepest, levelOf(note));
    EXPECT_EQ(deepest, maximumSubNoteLevel);

    auto window = makeWindow();
    // The test itself does not save between these steps, so a clean context here means the
    // window's own call has saved its change.
    const auto expectSaved = [this](const char* step) {
        EXPECT_FALSE(context().hasChanges()) << step;
        EXPECT_FALSE(context().saveFailure().has_value())
            << step << ": " << context().saveFailure().value_or(StoreError {}).message.toStdString();
    };
    // Deleting the root alone must take all 5,000 notes along, including those that were nested
    // beyond the limit in the archive.
    window->deleteNote(chainId(0));
    EXPECT_EQ(window->deletedCount(), chainLength);
    expectSaved("sent to Deleted Notes");
    window->permanentlyDelete(chainId(50));
    expectSaved("a part deleted for good");
    window->emptyTrash();
    expectSaved("the trash emptied");
    // Compares pointers, so the kept note must still be the same object, not merely one with equal
    // text.
    EXPECT_EQ(context().fetch<Note>(), std::vector<Note*> { kept });

    // A last ordinary edit shows that nothing left behind by the purges blocks a later save.
    kept->setTitle(QStringLiteral("Edited afterwards"));
    StoreError error;
    EXPECT_TRUE(context().save(&error)) << error.message.toStdString();
}

} // namespace
} // namespace pellora::test
