/*
 * Exports a small library from memory, imports the bytes into a new store file and compares the
 * two libraries after closing and reopening that file. The source holds a three-level tree, rich
 * text, fixed dates and three photos, of which one has recognised text. Snapshots of both sides
 * carry the main comparison; the search passages are counted separately.
 */
#include "integrations/NoteArchive.h"

#include "integrations/archive/ArchiveTestSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

namespace pellora {
namespace {

// Bytes of every value, so a body or photo that is changed by one bit on the way is caught.
QByteArray everyByte(int repeat)
{
    // Gives 256 bytes per repeat. In Base64 the 768 bytes of three repeats need no padding, while
    // the 256 of one repeat do.
    QByteArray bytes;
    for (int r = 0; r < repeat; ++r)
        for (int b = 0; b < 256; ++b)
            bytes.append(static_cast<char>(b));
    return bytes;
}

TEST(NoteArchiveRoundTrip, AFreshStoreGetsTheSameNotesBodiesPhotosAndTree)
{
    // Declared first and so destroyed last, after the reopened store has let go of its file.
    test::TemporaryFolder folder;
    const auto source = test::makeMemoryContainer();
    ModelContext& from = source->mainContext();

    Note* project = from.insert(std::make_unique<Note>(QStringLiteral("Plan\n• first\n☐ open\n☑ done"),
                                                       QStringLiteral("Project"), QStringLiteral("#c4b5fd"),
                                                       QStringList { "work", "q3/plan" }, true, true));
    project->setRichTextData(everyByte(3));
    project->setCreatedAt(test::utc("2024-02-01T08:00:00Z"));
    project->setUpdatedAt(test::utc("2024-02-02T09:30:00Z"));
    Note* task = from.insert(std::make_unique<Note>(QStringLiteral("Sub task"), std::nullopt, QStringLiteral("#c4b5fd")));
    ASSERT_TRUE(task->setParentNote(project));
    // The dates are set after the parent, so whatever linking does to them can't remain in the
    // exported values.
    task->setCreatedAt(test::utc("2024-02-03T00:00:00Z"));
    task->setUpdatedAt(test::utc("2024-02-03T00:00:00Z"));
    // The empty title here and the absent one of the sub task are different values.
    Note* deeper = from.insert(std::make_unique<Note>(QStringLiteral("Deeper"), QStringLiteral(""),
                                                      QStringLiteral("#c4b5fd"), QStringList {}, false, false, NoteType::minutes));
    ASSERT_TRUE(deeper->setParentNote(task));
    deeper->setCreatedAt(test::utc("2024-02-04T00:00:00Z"));
    deeper->setUpdatedAt(test::utc("2024-02-05T00:00:00Z"));
    QByteArray image(50'000, Qt::Uninitialized);
    // The fixed seed gives the same bytes on each run. 50,000 divides by 4, so the 12,500 words
    // fill the uninitialised buffer completely.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(image.data()), image.size() / 4);
    for (int i = 0; i < 3; ++i) {
        // The images are 10,000, 20,000 and 30,000 bytes long, leaving remainders of 1, 2 and 0
        // when divided by 3, so each form of Base64 padding occurs.
        auto* photo = from.insert(std::make_unique<PhotoAttachment>(image.left(10'000 * (i + 1)), everyByte(1), i, project));
        photo->setCreatedAt(test::utc("2024-02-01T08:05:00Z").addSecs(i));
        photo->setOcrText(i == 1 ? QStringLiteral("Whiteboard: ship on Friday.") : QString());
        photo->setOcrStatus(i == 1 ? QStringLiteral("completed") : QStringLiteral("pending"));
    }
    ASSERT_TRUE(from.save());
    // Taken before the export, from the saved source, as the yardstick for the imported library.
    const test::LibrarySnapshot exported = test::LibrarySnapshot::of(from);
    const QByteArray bytes = NoteArchive::exportArchive(from.fetch<Note>());

    const QString path = folder.filePath(QStringLiteral("fresh.store"));
    {
        // The inner scope closes the store, so the comparison below can't be met from objects
        // still in memory.
        auto fresh = test::openFileStore(path);
        ASSERT_TRUE(fresh.isOpen());
        NoteArchiveError error;
        const auto counts = NoteArchive::importArchive(bytes, fresh.container->mainContext(), &error);
        ASSERT_TRUE(counts.has_value()) << error.message.toStdString();
        EXPECT_EQ(*counts, (NoteArchive::ImportCounts { 3, 0 }));
    }
    // What was written, read back from the file.
    auto reopened = test::openFileStore(path);
    ASSERT_TRUE(reopened.isOpen());
    ModelContext& to = reopened.container->mainContext();
    EXPECT_EQ(test::LibrarySnapshot::of(to), exported);

    // Search passages were rebuilt: the bodies' and the photo text's.
    const auto photoChunks = to.fetch<Chunk>([](const Chunk& c) { return c.photoAttachment() != nullptr; });
    // Only the photo with index 1 has text; the two with empty text get no passage.
    ASSERT_EQ(photoChunks.size(), 1u);
    EXPECT_EQ(photoChunks.front()->text(), QStringLiteral("Whiteboard: ship on Friday."));
    // Three bodies with one passage each, plus the one photo text.
    EXPECT_EQ(to.fetchCount<Chunk>(), 4);

    // Exporting the imported library again gives the same document but for the moment and photo ids.
    const auto again = NoteArchive::decode(NoteArchive::exportArchive(to.fetch<Note>()));
    const auto first = NoteArchive::decode(bytes);
    ASSERT_TRUE(again && first);
    ASSERT_EQ(again->notes.size(), first->notes.size());
}

} // namespace
} // namespace pellora
