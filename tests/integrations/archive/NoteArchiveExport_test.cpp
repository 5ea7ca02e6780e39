/*
 * Pins down what an exported archive contains, byte for byte, and what happens when a note can't
 * be read in full. A small library with awkward values is turned into archive records and into a
 * document compared with a stored one. A second fixture saves notes to a file and makes single
 * tables unreadable, to show that an export then yields no bytes, no file and a sentence naming
 * the note. The last tests cover the dates: written in UTC, and accepted back in a narrow form.
 */
#include "integrations/ArchiveTransfer.h"
#include "integrations/NoteArchive.h"

#include "integrations/archive/ArchiveTestSupport.h"
#include "store/body/NoteRichText.h"
#include "support/EventLoop.h"
#include "support/Fixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSignalSpy>

#include <algorithm>


namespace pellora {
namespace {

class NoteArchiveExport : public testing::Test {
protected:
    // The writer must turn local moments into UTC whatever zone the process runs in.
    test::ScopedLocaleAndZone zone { QStringLiteral("en_US"), "Africa/Johannesburg" }; // UTC+2, no summer time
    std::shared_ptr<ModelContainer> container = test::makeMemoryContainer();
    ModelContext& context = container->mainContext();

    static QDateTime local(const char* text)
    {
        return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs); // no offset: local time
    }

    // Three notes that between them use every optional key, every escape and the photo order rules.
    std::vector<Note*> makeFixtureLibrary()
    {
        // The body mixes characters that JSON must escape (quote, backslash, line break, tab,
        // control character) with a slash and multi-byte characters.
        Note* groceries = context.insert(std::make_unique<Note>(
            QStringLiteral("Milk \"2%\" \\ oat/soy\n\tEggs, café ☑ 🥚\x01"), QStringLiteral("Groceries"),
            QStringLiteral("#86efac"), QStringList { QStringLiteral("home"), QStringLiteral("food/drink") }, true, false));
        groceries->setId(QStringLiteral("A0000000-0000-0000-0000-000000000001"));
        groceries->setCreatedAt(local("2024-03-05T14:07:09.750"));
        groceries->setUpdatedAt(local("2024-03-06T01:30:00"));
        groceries->setRichTextData(QByteArray("\xff\xff\xfe{\\rtf1 Milk}", 14)); // Base64 with "/" in it
        // Each photo is numbered by the note's photo count after it was added. The calls below
        // therefore give P-2-1, P-0-2 and P-2-3, and an id tells both the sort order and the order
        // of insertion.
        const auto addPhoto = [&](qint64 sortOrder, std::optional<QByteArray> image, std::optional<QByteArray> thumb,
                                  const char* ocr, const char* created) {
            auto* photo = context.insert(std::make_unique<PhotoAttachment>(image, thumb, sortOrder, groceries));
            photo->setId(QStringLiteral("P-%1-%2").arg(sortOrder).arg(groceries->photos().size()));
            photo->setOcrText(QString::fromUtf8(ocr));
            photo->setCreatedAt(local(created));
        };
        addPhoto(2, QByteArray("second-a"), QByteArray("t2a"), "receipt", "2024-03-05T15:00:00");
        addPhoto(0, QByteArray("first"), std::nullopt, "", "2024-03-05T15:01:00");
        addPhoto(2, std::nullopt, std::nullopt, "", "2024-03-05T15:02:00");

        Note* child = context.insert(std::make_unique<Note>(QStringLiteral("Under groceries")));
        child->setId(QStringLiteral("B0000000-0000-0000-0000-000000000002"));
        // The raw setters store values that are neither a known type nor a list of tags. The
        // archive must still be well formed, so they come out as "sticky" and as no tags.
        child->setNoteTypeRaw(QStringLiteral("something else"));
        child->setTagsRaw(QStringLiteral("not a list"));
        child->setStarred(true);
        child->setCreatedAt(local("2023-12-31T23:59:59"));
        // In UTC this is 22:00:01 on 31 December 2023, so a writer that forgot to convert would
        // get even the year wrong.
        child->setUpdatedAt(local("2024-01-01T00:00:01"));
        EXPECT_TRUE(child->setParentNote(groceries));

        Note* minutes = context.insert(std::make_unique<Note>(QStringLiteral(""), QStringLiteral(""),
                                                              QStringLiteral("#93c5fd"), QStringList {}, false, false,
                                                              NoteType::minutes));
        // An id is free text to the archive: it needn't be a UUID and may hold spaces, slashes and
        // angle brackets.
        minutes->setId(QStringLiteral("odd id / with <anything>"));
        minutes->setCreatedAt(local("2024-07-01T09:00:00"));
        minutes->setUpdatedAt(local("2024-07-01T09:00:00"));
        return { groceries, child, minutes };
    }
};

TEST_F(NoteArchiveExport, WritesTheGoldenDocument)
{
    const std::vector<Note*> notes = makeFixtureLibrary();
    const QByteArray written = NoteArchive::exportArchive(notes, test::utc("2024-07-02T08:15:30.999Z"));
    const QByteArray golden = test::fixtureBytes(QStringLiteral("integrations/golden-archive.json"));
    // Compared as std::string, which gives a readable difference in the test output when a byte
    // changes.
    EXPECT_EQ(written.toStdString(), golden.toStdString());
}

TEST_F(NoteArchiveExport, ArchivedNoteFollowsTheStoredRecord)
{
    const std::vector<Note*> notes = makeFixtureLibrary();
    const auto groceries = *NoteArchive::archivedNote(*notes[0]);
    ASSERT_TRUE(groceries.photos.has_value());
    std::vector<QString> photoIds;
    for (const auto& photo : *groceries.photos)
        photoIds.push_back(photo.id);
    // Ascending sortOrder; equal ones keep the note's order.
    EXPECT_EQ(photoIds, (std::vector<QString> { "P-0-2", "P-2-1", "P-2-3" }));
    // 14:07:09.750 at UTC+2 becomes 12:07:09Z: two hours earlier, with the fraction cut off and
    // not rounded up.
    EXPECT_EQ(groceries.createdAt, QStringLiteral("2024-03-05T12:07:09Z"));
    EXPECT_EQ(groceries.starred, false);
    EXPECT_FALSE(groceries.parentID.has_value());

    const auto child = *NoteArchive::archivedNote(*notes[1]);
    EXPECT_EQ(child.noteType, QStringLiteral("sticky"));
    EXPECT_TRUE(child.tags.isEmpty());
    EXPECT_EQ(child.parentID, notes[0]->id());
    // Absent and empty are different here. A title or rich text that was never set is left out of
    // the record, whereas the photos are present as an empty list.
    EXPECT_FALSE(child.title.has_value());
    EXPECT_FALSE(child.richText.has_value());
    EXPECT_TRUE(child.photos.has_value() && child.photos->empty());
    // An empty title is a title: it is written.
    EXPECT_EQ(NoteArchive::archivedNote(*notes[2])->title, QString(""));
}

TEST_F(NoteArchiveExport, AnEmptyLibraryIsAnArchiveWithNoNotes)
{
    // Fixes the layout too: keys in alphabetical order, two spaces of indent, a space on both
    // sides of the colon and no line break at the end.
    EXPECT_EQ(NoteArchive::exportArchive({}, test::utc("2024-07-02T08:15:30Z")),
              QByteArray("{\n  \"exportedAt\" : \"2024-07-02T08:15:30Z\",\n  \"notes\" : [],\n  \"version\" : 2\n}"));
}

// A library in a store file, opened again so that bodies and photos are read on first use.
class NoteArchiveExportUnreadable : public test::FileStoreTest {
protected:
    void SetUp() override
    {
        FileStoreTest::SetUp();
        Note* note = context().insert(std::make_unique<Note>(QString(), QStringLiteral("Rich")));
        ASSERT_FALSE(storeAttributedText(*note, AttributedText(QStringLiteral("Formatted words"))).has_value());
        // The note has rich text, an image and a thumbnail, so each of the three tables that the
        // tests make unreadable holds a value the export needs.
        context().insert(std::make_unique<PhotoAttachment>(QByteArray("image"), QByteArray("thumb"), 0, note));
        context().insert(std::make_unique<Note>(QStringLiteral("Plain words"), QStringLiteral("Plain")));
        ASSERT_TRUE(context().save());
        // Opening the store again drops the values still in memory, so the export has to fetch
        // them from the tables.
        reopen();
    }
};

TEST_F(NoteArchiveExportUnreadable, AValueThatCannotBeReadStopsTheExportWithTheStoresSentence)
{
    for (const QString& table : { QStringLiteral("Note_richTextData"), QStringLiteral("PhotoAttachment_imageData"),
                                 QStringLiteral("PhotoAttachment_thumbnailData") }) {
        SCOPED_TRACE(table.toStdString());
        // The export at the end of the previous round has loaded all the values. Without a fresh
        // store the table broken next wouldn't be read, and the export would succeed.
        reopen();
        test::setSideTableUnreadable(context(), table, true);
        NoteArchiveError error;
        // One unreadable value stops the whole export: the result is empty although the note
        // “Plain” could be read.
        EXPECT_TRUE(NoteArchive::exportArchive(context().fetch<Note>(), QDateTime::currentDateTimeUtc(), &error).isEmpty());
        EXPECT_TRUE(error.message.startsWith(QStringLiteral("“Rich” couldn’t be read from your notes, so nothing was "
                                                            "exported. A value couldn’t be read from")))
            << error.message.toStdString();

        // Read once the store reads again: the whole note goes into the archive.
        test::setSideTableUnreadable(context(), table, false);
        // The same context is used without opening the store again, so a read that failed must not
        // be remembered as a missing value.
        const QByteArray archive = NoteArchive::exportArchive(context().fetch<Note>());
        const auto decoded = NoteArchive::decode(archive);
        ASSERT_TRUE(decoded.has_value());
        const auto rich = std::find_if(decoded->notes.begin(), decoded->notes.end(),
                                       [](const auto& note) { return note.title == QStringLiteral("Rich"); });
        ASSERT_NE(rich, decoded->notes.end());
        EXPECT_TRUE(rich->richText.has_value());
        ASSERT_EQ(rich->photos->size(), 1u);
        EXPECT_EQ(rich->photos->front().imageData, QByteArray("image"));
        EXPECT_EQ(rich->photos->front().thumbnailData, QByteArray("thumb"));
    }
}

TEST_F(NoteArchiveExportUnreadable, TheExportWritesNoFileAndSaysWhy)
{
    const QString target = folder.filePath(QStringLiteral("notes.json"));
    test::setSideTableUnreadable(context(), QStringLiteral("Note_richTextData"), true);
    ArchiveTransfer transfer;
    // The spy is connected before the export starts, so the signal can't be missed. It is
    // delivered while the event loop runs, hence the wait below.
    QSignalSpy finished(&transfer, &ArchiveTransfer::finished);
    ASSERT_TRUE(transfer.startExport(context().fetch<Note>(), target));
    ASSERT_TRUE(test::processEventsUntil([&] { return finished.count() == 1; }));
    const auto result = finished.front().front().value<SettingsResult>();
    EXPECT_TRUE(result.isError);
    EXPECT_EQ(result.title, QStringLiteral("Export Failed"));
    EXPECT_TRUE(result.message.startsWith(QStringLiteral("“Rich” couldn’t be read"))) << result.message.toStdString();
    EXPECT_FALSE(transfer.isRunning());
    EXPECT_FALSE(QFile::exists(target));
}

TEST(NoteArchiveNames, FileNameCarriesTheUtcDate)
{
    test::ScopedLocaleAndZone zone(QStringLiteral("en_US"), "America/New_York");
    // 23:30 in New York is already the next day in UTC.
    const QDateTime lateEvening = QDateTime::fromString(QStringLiteral("2024-03-05T23:30:00"), Qt::ISODate);
    // New York is five hours behind UTC on this date, so 23:30 on the 5th is 04:30 on the 6th. The
    // file name and the date inside the archive must agree on the day.
    EXPECT_EQ(NoteArchive::exportFileName(lateEvening), QStringLiteral("pellora-ai-export-2024-03-06.json"));
    EXPECT_EQ(NoteArchive::archiveDate(lateEvening), QStringLiteral("2024-03-06T04:30:00Z"));
}

TEST(NoteArchiveNames, DatesParseInTheArchiveFormOnly)
{
    // A fraction may have any of the lengths shown and is cut to milliseconds, so .5 becomes .500
    // and .123456 becomes .123. An offset is converted: 16:07:09+02:00 is 14:07:09 in UTC. Days
    // and hours that don't exist are refused and not carried over.
    const struct {
        const char* text;
        const char* expected; // empty: refused
    } cases[] = {
        { "2024-03-05T14:07:09Z", "2024-03-05T14:07:09.000Z" },
        { "2024-03-05T14:07:09.5Z", "2024-03-05T14:07:09.500Z" },
        { "2024-03-05T14:07:09.123456Z", "2024-03-05T14:07:09.123Z" },
        { "2024-03-05T16:07:09+02:00", "2024-03-05T14:07:09.000Z" },
        { "", "" },
        { "2024-03-05", "" },
        { "2024-03-05 14:07:09Z", "" },
        { "2024-03-05T14:07:09", "" }, // no zone: which one would it be?
        { "2024-02-30T14:07:09Z", "" },
        { "2024-03-05T25:07:09Z", "" },
        { "yesterday", "" },
    };
    for (const auto& c : cases) {
        const auto parsed = NoteArchive::parseArchiveDate(QString::fromLatin1(c.text));
        if (*c.expected == '\0')
            EXPECT_FALSE(parsed.has_value()) << c.text;
        else
            EXPECT_EQ(parsed.value_or(QDateTime()).toString(Qt::ISODateWithMs), QString::fromLatin1(c.expected)) << c.text;
    }
}

} // namespace
} // namespace pellora
