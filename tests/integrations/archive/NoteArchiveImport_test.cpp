/*
 * Builds small note archives as raw JSON text, runs them through NoteArchive and checks the notes,
 * photos, links and messages that result. The helpers note() and archive() splice text without
 * parsing it, so the same two functions yield both valid and deliberately broken documents. The
 * in-memory fixture covers refusals, defaults, duplicates, parent links, dates and photos; the
 * store-file fixture covers a failed save and reopening from disk. Two plain tests need no store:
 * one watches decode() report progress, the other checks the summary wording. A recurring rule is
 * that a refused import leaves the context with its former notes and no pending changes.
 */
#include "integrations/NoteArchive.h"

#include "integrations/archive/ArchiveTestSupport.h"
#include "store/SqliteConnection.h"
#include "store/SubNoteDepth.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>

namespace pellora {
namespace {

// A note with exactly the required keys; `extra` is spliced in as further members.
QByteArray note(const char* id, const char* extra = "")
{
    // The extra text must start with its own comma. It comes last, so a key repeated there
    // replaces the default: note("a", ",\"color\":null") holds two "color" keys, and the tests
    // expect the later null to count. The id is spliced in unescaped, so a caller can pass JSON
    // escapes through it.
    return QByteArray(R"({"id":")") + id
        + R"(","bodyText":"Body of )" + id
        + R"(","color":"#fef08a","tags":["t"],"pinned":false,"noteType":"sticky",)"
          R"("createdAt":"2024-03-05T14:07:09Z","updatedAt":"2024-03-06T10:00:00Z")"
        + extra + "}";
}

// Elements are joined as raw text and needn't be notes: { note("a"), "7" } gives a list whose
// second entry is a number.
QByteArray archive(const std::vector<QByteArray>& notes)
{
    QByteArray joined;
    // The comma depends on what has been joined so far, so the first element gets none and the
    // list never ends in a trailing comma.
    for (const QByteArray& n : notes)
        joined += (joined.isEmpty() ? "" : ",") + n;
    return R"({"version":2,"exportedAt":"2024-03-07T00:00:00Z","notes":[)" + joined + "]}";
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own in-memory
// store and no ids left over from another test.
class NoteArchiveImport : public testing::Test {
protected:
    std::shared_ptr<ModelContainer> container = test::makeMemoryContainer();
    // Members are initialised in declaration order, so the container has to stay above this
    // reference, which is taken from it.
    ModelContext& context = container->mainContext();

    // An empty result means the whole archive was refused. Tests that check the wording pass an
    // error object; the others leave it null.
    std::optional<NoteArchive::ImportCounts> import(const QByteArray& bytes, NoteArchiveError* error = nullptr)
    {
        return NoteArchive::importArchive(bytes, context, error);
    }

    // Returns null when no note has the id. Some callers dereference the result at once, so there
    // a missing note ends the test run with a crash and not with a failed expectation.
    Note* noteWithId(const char* id)
    {
        const auto found = context.fetch<Note>([id](const Note& n) { return n.id() == QLatin1String(id); });
        return found.empty() ? nullptr : found.front();
    }
};

TEST_F(NoteArchiveImport, RefusesMalformedDocumentsAndChangesNothing)
{
    // One saved note gives the refusals something to damage: each case below must leave exactly
    // this object and nothing beside it.
    Note* existing = context.insert(std::make_unique<Note>(QStringLiteral("already here")));
    ASSERT_TRUE(context.save());
    // Starts with one open bracket, and the loop adds 40 balanced pairs around it; the last append
    // closes the first one. That makes 41 nested lists, valid JSON that can be refused only for
    // its depth.
    QByteArray deep = "[";
    for (int i = 0; i < 40; ++i)
        deep = "[" + deep + "]";
    deep += "]";

    // Each reason is the text that follows the fixed start of the message. Positions in it count
    // from 1, so the second element of the list is "note 2". The size cases sit one past their
    // limit: 4097 bytes against 4 KB, 64 MB plus one byte, and 10,000 repeated tags plus a final
    // one against 10,000 entries.
    const struct {
        const char* name;
        QByteArray document;
        const char* reason;
    } cases[] = {
        { "not JSON", "pellora", "it isn't readable JSON" },
        { "truncated", archive({ note("a") }).chopped(3), "it isn't readable JSON" },
        { "a list at the root", "[]", "it isn't a JSON object" },
        { "no version", R"({"exportedAt":"x","notes":[]})", "the document has no “version”" },
        { "version as text", R"({"version":"2","exportedAt":"x","notes":[]})", "the “version” of the document isn't a whole number" },
        { "version with a fraction", R"({"version":2.5,"exportedAt":"x","notes":[]})", "the “version” of the document isn't a whole number" },
        { "no notes", R"({"version":2,"exportedAt":"x"})", "the document has no “notes”" },
        { "notes not a list", R"({"version":2,"exportedAt":"x","notes":{}})", "the “notes” of the document isn't a list" },
        { "a note that is a number", archive({ note("a"), "7" }), "note 2 isn't an object" },
        { "missing body", archive({ R"({"id":"a","color":"c","tags":[],"pinned":true,"noteType":"sticky","createdAt":"","updatedAt":""})" }), "note 1 has no “bodyText”" },
        { "null required key", archive({ note("a", R"(,"color":null)") }), "note 1 has no “color”" },
        { "id as a number", archive({ note("a"), R"({"id":5,"bodyText":"","color":"","tags":[],"pinned":true,"noteType":"","createdAt":"","updatedAt":""})" }), "the “id” of note 2 isn't text" },
        { "pinned as text", archive({ note("a", R"(,"pinned":"yes")") }), "the “pinned” of note 1 isn't true or false" },
        { "a tag that is a number", archive({ note("a", R"(,"tags":["ok",3])") }), "a tag of note 1 isn't text" },
        { "title as a number", archive({ note("a", R"(,"title":1)") }), "the “title” of note 1 isn't text" },
        { "bad Base64", archive({ note("a", R"(,"richText":"not base64!")") }), "the “richText” of note 1 isn't valid Base64" },
        { "Base64 without padding", archive({ note("a", R"(,"richText":"QUJD\/Q")") }), "the “richText” of note 1 isn't valid Base64" },
        { "photos not a list", archive({ note("a", R"(,"photos":"none")") }), "the “photos” of note 1 isn't a list" },
        { "photo without text", archive({ note("a", R"(,"photos":[{"id":"p","sortOrder":0,"createdAt":""}])") }), "photo 1 of note 1 has no “ocrText”" },
        { "photo order as text", archive({ note("a", R"(,"photos":[{"id":"p","sortOrder":"0","createdAt":"","ocrText":""}])") }), "the “sortOrder” of photo 1 of note 1 isn't a whole number" },
        { "photo with bad image", archive({ note("a", R"(,"photos":[{"id":"p","sortOrder":0,"createdAt":"","ocrText":"","imageData":"%%%"}])") }), "the “imageData” of photo 1 of note 1 isn't valid Base64" },
        { "nested too deeply", archive({ note("a", (",\"unknown\":" + deep).constData()) }), "it is nested too deeply" },
        { "an id beyond the short limit", archive({ note(QByteArray(4097, 'i').constData()) }), "the “id” of note 1 is larger than 4 KB" },
        { "a date beyond the short limit", R"({"version":2,"notes":[],"exportedAt":")" + QByteArray(4097, '2') + "\"}",
          "the “exportedAt” of the document is larger than 4 KB" },
        { "a tag beyond the short limit", archive({ note("a", (R"(,"tags":[")" + QByteArray(4097, 't') + "\"]").constData()) }),
          "a tag of note 1 is larger than 4 KB" },
        { "a body beyond the long limit", archive({ note("a"), note("b", (R"(,"bodyText":")" + QByteArray(64 * 1024 * 1024 + 1, 'b') + '"').constData()) }),
          "the “bodyText” of note 2 is larger than 64 MB" },
        { "too many tags", archive({ note("a", (R"(,"tags":[)" + QByteArray("\"t\",").repeated(10'000) + "\"t\"]").constData()) }),
          "the “tags” of note 1 has more than 10000 entries" },
    };
    // All cases share one context, so anything a refused document left behind would also show up
    // in the cases after it.
    for (const auto& c : cases) {
        NoteArchiveError error;
        EXPECT_FALSE(import(c.document, &error).has_value()) << c.name;
        // The reasons hold curly quotes, which is why they are read as UTF-8; reading them as
        // Latin-1 would garble them and fail the comparison.
        EXPECT_EQ(error.message, QStringLiteral("This file isn't a note archive: %1.").arg(QString::fromUtf8(c.reason))) << c.name;
        // Compares pointers, so the note must still be the same object and not an equal copy.
        // Cases with a good first note and a bad second one show that the good one isn't kept
        // either.
        EXPECT_EQ(context.fetch<Note>(), std::vector<Note*> { existing }) << c.name;
        // An empty fetch difference isn't enough: a pending change left in the context would be
        // written by the next unrelated save.
        EXPECT_FALSE(context.hasChanges()) << c.name;
    }
}

TEST_F(NoteArchiveImport, ANoteWithOnlyTheRequiredKeys)
{
    // The second note spells out the optional keys as null, which must read the same as leaving
    // them out. Its unknown key holds a nested list and must be passed over.
    const auto counts = import(archive({ note("only-required"), note("nulls", R"(,"title":null,"starred":null,"richText":null,"parentID":null,"photos":null,"unknownKey":[1,{"x":2}])") }));
    ASSERT_TRUE(counts.has_value());
    // The counts are given as imported, then skipped.
    EXPECT_EQ(*counts, (NoteArchive::ImportCounts { 2, 0 }));
    for (const char* id : { "only-required", "nulls" }) {
        Note* imported = noteWithId(id);
        ASSERT_NE(imported, nullptr) << id;
        EXPECT_EQ(imported->bodyText(), QStringLiteral("Body of %1").arg(QLatin1String(id)));
        EXPECT_FALSE(imported->title().has_value());
        EXPECT_FALSE(imported->starred());
        EXPECT_FALSE(imported->richTextData().has_value());
        EXPECT_EQ(imported->parentNote(), nullptr);
        EXPECT_TRUE(imported->photos().empty());
        EXPECT_EQ(imported->tags(), QStringList { "t" });
        EXPECT_EQ(imported->createdAt(), test::utc("2024-03-05T14:07:09Z"));
        EXPECT_EQ(imported->updatedAt(), test::utc("2024-03-06T10:00:00Z"));
        EXPECT_EQ(imported->chunks().size(), 1u) << "the body is indexed for search";
    }
    EXPECT_FALSE(context.hasChanges()) << "saved";
}

TEST_F(NoteArchiveImport, ReadsAnyVersionNumberAndTheTypeExactly)
{
    // Written by hand because archive() fixes the version at 2. Version 7 and an empty export date
    // are both accepted: the version has to be a whole number, but its value doesn't restrict the
    // import.
    const QByteArray doc = R"({"version":7,"exportedAt":"","notes":[)" + note("m", R"(,"noteType":"minutes")") + ","
        + note("M", R"(,"noteType":"Minutes")") + "]}";
    ASSERT_TRUE(import(doc).has_value());
    EXPECT_EQ(noteWithId("m")->noteTypeRaw(), QStringLiteral("minutes"));
    // The type is matched with its case, so "Minutes" isn't recognised and falls back to "sticky"
    // without refusing the note.
    EXPECT_EQ(noteWithId("M")->noteTypeRaw(), QStringLiteral("sticky"));
}

TEST_F(NoteArchiveImport, SkipsKnownIdsAndDuplicates)
{
    Note* kept = context.insert(std::make_unique<Note>(QStringLiteral("mine")));
    kept->setId(QStringLiteral("known"));
    Note* deleted = context.insert(std::make_unique<Note>(QStringLiteral("in the bin")));
    deleted->setId(QStringLiteral("binned"));
    // A soft-deleted note still occupies its id, so importing the same id must neither revive it
    // nor create a second note.
    deleted->softDelete();
    ASSERT_TRUE(context.save());

    NoteArchiveError error;
    const auto counts = import(archive({ note("known"), note("binned"), note("twice", R"(,"bodyText":"first")"),
                                         note("twice", R"(,"bodyText":"second")"), note("new") }),
                               &error);
    ASSERT_TRUE(counts.has_value()) << error.message.toStdString();
    // Imported are the first "twice" and "new"; skipped are "known", "binned" and the second
    // "twice". The summary counts that repeat within the archive as already in the library too.
    EXPECT_EQ(*counts, (NoteArchive::ImportCounts { 2, 3 }));
    EXPECT_EQ(NoteArchive::importSummary(counts->imported, counts->skipped),
              QStringLiteral("Imported 2 notes. Skipped 3 already in your library."));
    EXPECT_EQ(kept->bodyText(), QStringLiteral("mine"));
    EXPECT_TRUE(deleted->isSoftDeleted()) << "not restored";
    // Among notes with the same id the first one wins, the opposite of a repeated key inside one
    // note, where the last one wins.
    EXPECT_EQ(noteWithId("twice")->bodyText(), QStringLiteral("first"));
    // Two notes from before plus two imported. The soft-deleted one is included in this count.
    EXPECT_EQ(context.fetchCount<Note>(), 4);
}

// Covers a parent later in the archive, a parent already in the library, a parent that doesn't
// exist and chains that close on themselves. A bad parent on its own costs the note its link; a
// loop of several notes refuses the whole archive.
TEST_F(NoteArchiveImport, LinksParentsWhereverTheyAreAndRefusesLoops)
{
    Note* binnedParent = context.insert(std::make_unique<Note>(QStringLiteral("old parent")));
    binnedParent->setId(QStringLiteral("old"));
    binnedParent->softDelete();
    ASSERT_TRUE(context.save());

    // "child" stands before "parent", so its link can't be settled at the moment it is read; the
    // parent's note doesn't exist yet.
    ASSERT_TRUE(import(archive({ note("child", R"(,"parentID":"parent")"), note("parent"),
                                 note("self", R"(,"parentID":"self")"), note("orphan", R"(,"parentID":"nobody")"),
                                 note("underOld", R"(,"parentID":"old")"), note("grandchild", R"(,"parentID":"child")") }))
                    .has_value());
    EXPECT_EQ(noteWithId("child")->parentNote(), noteWithId("parent"));
    EXPECT_EQ(noteWithId("grandchild")->parentNote(), noteWithId("child"));
    // A note naming itself is imported as a top-level note, unlike the longer loops below, which
    // are errors.
    EXPECT_EQ(noteWithId("self")->parentNote(), nullptr);
    EXPECT_EQ(noteWithId("orphan")->parentNote(), nullptr);
    // A parent in the bin is still linked, so the imported child hangs below a soft-deleted note.
    EXPECT_EQ(noteWithId("underOld")->parentNote(), binnedParent);
    // A parent's colour and tags are not forced on an imported child.
    EXPECT_EQ(noteWithId("child")->tags(), QStringList { "t" });

    // Taken after the successful import, so it stands at 7: the old parent and the six notes just
    // added.
    const qsizetype before = context.fetchCount<Note>();
    const struct {
        const char* name;
        QByteArray document;
        // The note the message must name is the first one on the loop itself. In tail → p → q → r
        // → p, "tail" leads into the loop but isn't part of it, so "p" is expected.
        const char* loopNote;
    } loops[] = {
        { "two notes", archive({ note("x", R"(,"parentID":"y")"), note("y", R"(,"parentID":"x")") }), "x" },
        { "three notes behind a tail", archive({ note("tail", R"(,"parentID":"p")"), note("p", R"(,"parentID":"q")"),
                                                 note("q", R"(,"parentID":"r")"), note("r", R"(,"parentID":"p")") }), "p" },
    };
    for (const auto& loop : loops) {
        NoteArchiveError error;
        EXPECT_FALSE(import(loop.document, &error).has_value()) << loop.name;
        EXPECT_EQ(error.message, QStringLiteral("This archive can't be imported: its notes name each other as parents in a "
                                                "loop (note “%1”). Nothing was imported.").arg(QLatin1String(loop.loopNote)))
            << loop.name;
        EXPECT_EQ(context.fetchCount<Note>(), before) << loop.name;
    }
    // A loop through a note that is skipped (already here) is no loop: the skipped copy is not imported.
    EXPECT_TRUE(import(archive({ note("parent", R"(,"parentID":"fresh")"), note("fresh", R"(,"parentID":"parent")") })).has_value());
    EXPECT_EQ(noteWithId("fresh")->parentNote(), noteWithId("parent"));
    // The archived copy of "parent" was skipped together with its parentID, so the note in the
    // library keeps its place at the top.
    EXPECT_EQ(noteWithId("parent")->parentNote(), nullptr);
}

TEST_F(NoteArchiveImport, UnreadableDatesBecomeTheMomentOfImport)
{
    // One second of slack on either side keeps a stored time with coarser precision than the clock
    // inside the window.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    ASSERT_TRUE(import(archive({ note("a", R"(,"createdAt":"","updatedAt":"last tuesday")"),
                                 note("b", R"(,"createdAt":"2024-03-05T14:07:09.250Z","updatedAt":"2024-03-05T16:07:09+02:00")") }))
                    .has_value());
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    Note* a = noteWithId("a");
    EXPECT_TRUE(before <= a->createdAt() && a->createdAt() <= after);
    EXPECT_TRUE(before <= a->updatedAt() && a->updatedAt() <= after);
    EXPECT_EQ(noteWithId("b")->createdAt(), test::utc("2024-03-05T14:07:09.250Z"));
    // 16:07:09 at an offset of +02:00 is 14:07:09 in UTC. Offsets must be converted, not dropped,
    // and the line above shows that fractions of a second are kept.
    EXPECT_EQ(noteWithId("b")->updatedAt(), test::utc("2024-03-05T14:07:09Z"));
}

TEST_F(NoteArchiveImport, PhotosGetNewIdsAndTheirTextIsIndexed)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    ASSERT_TRUE(import(archive({ note("a", R"(,"photos":[
        {"id":"p1","sortOrder":5,"createdAt":"2024-01-01T00:00:00Z","ocrText":"","imageData":"aW1n"},
        {"id":"p2","sortOrder":1,"createdAt":"bad","ocrText":" ","thumbnailData":"dGh1bWI="},
        {"id":"p3","sortOrder":1,"createdAt":"2024-01-02T00:00:00Z","ocrText":"Receipt total 12.40. Paid by card."}]
    )") })).has_value());
    Note* a = noteWithId("a");
    ASSERT_EQ(a->photos().size(), 3u);
    // The photos are expected in archive order. Their sort orders are 5, 1 and 1, so sorting by
    // that field would put the first one last and mix up the three names.
    const PhotoAttachment* empty = a->photos()[0];
    const PhotoAttachment* blank = a->photos()[1];
    const PhotoAttachment* text = a->photos()[2];

    EXPECT_EQ(empty->sortOrder(), 5);
    EXPECT_EQ(empty->imageData(), QByteArray("img"));
    EXPECT_FALSE(empty->thumbnailData().has_value());
    EXPECT_EQ(empty->createdAt(), test::utc("2024-01-01T00:00:00Z"));
    // Empty text means the photo hasn't been read yet: the status is pending, with no processing
    // time and no passages. Any text at all, even the single space of the next photo, marks it
    // completed.
    EXPECT_EQ(empty->ocrStatus(), QStringLiteral("pending"));
    EXPECT_FALSE(empty->ocrProcessedAt().has_value());
    EXPECT_TRUE(empty->chunks().empty());

    EXPECT_EQ(blank->thumbnailData(), QByteArray("thumb"));
    EXPECT_FALSE(blank->imageData().has_value());
    EXPECT_GE(blank->createdAt(), before) << "an unreadable date is the moment of import";
    EXPECT_EQ(blank->ocrStatus(), QStringLiteral("completed")) << "white space counts as text";

    EXPECT_EQ(text->ocrStatus(), QStringLiteral("completed"));
    ASSERT_TRUE(text->ocrProcessedAt().has_value());
    EXPECT_GE(*text->ocrProcessedAt(), before);
    ASSERT_EQ(text->chunks().size(), 1u);
    // A photo's passage belongs to the note as well as to the photo, which is why the note's total
    // at the end includes it.
    EXPECT_EQ(text->chunks().front()->note(), a);
    EXPECT_EQ(text->chunks().front()->text(), QStringLiteral("Receipt total 12.40. Paid by card."));

    // The archived ids p1, p2 and p3 all start with "p", so a look at the first letter is enough
    // to notice one that was carried over.
    for (const PhotoAttachment* photo : a->photos())
        EXPECT_FALSE(photo->id().startsWith(QLatin1Char('p'))) << "archived photo ids are not reused";
    // The note's own passages plus the photo's.
    EXPECT_EQ(a->chunks().size(), 1 + blank->chunks().size() + text->chunks().size());
}

TEST_F(NoteArchiveImport, ReimportingOurOwnExportSkipsEveryNote)
{
    for (int i = 0; i < 3; ++i)
        context.insert(std::make_unique<Note>(QStringLiteral("note %1").arg(i)));
    ASSERT_TRUE(context.save());
    // The export keeps the notes' ids and the originals stay in this context, so the import below
    // meets three known ids.
    const QByteArray exported = NoteArchive::exportArchive(context.fetch<Note>());

    const auto counts = import(exported);
    ASSERT_TRUE(counts.has_value());
    EXPECT_EQ(NoteArchive::importSummary(counts->imported, counts->skipped),
              QStringLiteral("Imported 0 notes. Skipped 3 already in your library."));
    EXPECT_EQ(context.fetchCount<Note>(), 3);
}

TEST(NoteArchiveDecode, ReportsTheShareOfTheInputRead)
{
    // About 3 MB: read in several pieces.
    std::vector<QByteArray> notes;
    for (int i = 0; i < 30; ++i)
        notes.push_back(note(QByteArray::number(i).constData(), (R"(,"title":")" + QByteArray(100'000, 't') + '"').constData()));
    // Collects the reported shares in the order of the calls. They must not go down, must start
    // above 0 and must end at exactly 1.0; equal neighbours are allowed.
    std::vector<double> shares;
    const auto container = NoteArchive::decode(archive(notes), nullptr, [&](double share) { shares.push_back(share); });
    ASSERT_TRUE(container.has_value());
    EXPECT_EQ(container->notes.size(), 30u);
    // Fewer than three reports would mean that the input was read in too few pieces for progress
    // to be seen.
    ASSERT_GE(shares.size(), 3u);
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_GT(shares.front(), 0.0);
    EXPECT_EQ(shares.back(), 1.0);
}

TEST_F(NoteArchiveImport, KeepsOnlyTheArchivesOwnKeys)
{
    // Unknown values of every kind, large and nested, at every level, pass without changing
    // what is read; a known key may be written with escapes.
    const QByteArray junk = R"({"blob":")" + QByteArray(2 * 1024 * 1024, 'j') + R"(","many":[)"
        + QByteArray("0,").repeated(200'000) + R"(0],"deep":)" + QByteArray(20, '[') + R"({"bodyText":"not this"})"
        + QByteArray(20, ']') + "}";
    const QByteArray doc = R"({"before":)" + junk + R"(,"version":2,"exportedAt":"","n\u006ftes":[)"
        + note("a", (R"(,"extra":)" + junk + R"(,"photos":[{"id":"p","sortOrder":1,"createdAt":"","ocrText":"seen","x":)" + junk + "}]").constData())
        + "," + note("b", R"(,"b\u006fdyText":"escaped key")") + R"(],"after":)" + junk + "}";
    NoteArchiveError error;
    const auto counts = import(doc, &error);
    ASSERT_TRUE(counts.has_value()) << error.message.toStdString();
    EXPECT_EQ(*counts, (NoteArchive::ImportCounts { 2, 0 }));
    EXPECT_EQ(noteWithId("a")->bodyText(), QStringLiteral("Body of a"));
    ASSERT_EQ(noteWithId("a")->photos().size(), 1u);
    EXPECT_EQ(noteWithId("a")->photos().front()->ocrText(), QStringLiteral("seen"));
    EXPECT_EQ(noteWithId("b")->bodyText(), QStringLiteral("escaped key"));
}

TEST_F(NoteArchiveImport, LinksSubNoteChainsWhateverTheirOrder)
{
    Note* mine = context.insert(std::make_unique<Note>(QStringLiteral("mine")));
    mine->setId(QStringLiteral("mine"));
    ASSERT_TRUE(context.save());
    // Two chains below a note the library has, reaching the deepest level a sub-note may have:
    // one written top first, one bottom first.
    constexpr int length = maximumSubNoteLevel;
    std::vector<QByteArray> topFirst, bottomFirst;
    for (int i = 0; i < length; ++i) {
        const QByteArray parent = i == 0 ? QByteArray("mine") : "t" + QByteArray::number(i - 1);
        topFirst.push_back(note(("t" + QByteArray::number(i)).constData(), (R"(,"parentID":")" + parent + '"').constData()));
        const QByteArray bottomParent = i == 0 ? QByteArray("mine") : "b" + QByteArray::number(i - 1);
        // Inserting at the front puts the deepest note first, so each note in this chain comes
        // before its parent. With a length of 3 the order is b2, b1, b0.
        bottomFirst.insert(bottomFirst.begin(),
                           note(("b" + QByteArray::number(i)).constData(), (R"(,"parentID":")" + bottomParent + '"').constData()));
    }
    std::vector<QByteArray> all = topFirst;
    all.insert(all.end(), bottomFirst.begin(), bottomFirst.end());
    ASSERT_TRUE(import(archive(all)).has_value());

    for (const char* chain : { "t", "b" }) {
        const Note* note = noteWithId((chain + std::to_string(length - 1)).c_str());
        int depth = 0;
        // Climbs from the deepest note to "mine" and counts the steps. With a length of 3 that is
        // t2, t1, t0, so 3. A broken link ends the climb at null, which the next check reports.
        for (; note != nullptr && note != mine; note = note->parentNote())
            ++depth;
        EXPECT_EQ(note, mine) << chain;
        EXPECT_EQ(depth, length) << chain;
    }
    // Only t0 and b0 hang directly below "mine"; more children would mean that part of a chain was
    // attached too high.
    EXPECT_EQ(mine->childNotes().size(), 2u);
    EXPECT_TRUE(mine->isSelfOrDescendant(noteWithId(("b" + std::to_string(length - 1)).c_str())));
}

TEST(NoteArchiveSummary, CountsAndPlurals)
{
    // The noun follows the imported count alone, so 0 takes the plural and 1 the singular. The
    // second sentence is left out when nothing was skipped.
    const struct {
        qsizetype imported, skipped;
        const char* expected;
    } cases[] = {
        { 1, 0, "Imported 1 note." },
        { 0, 0, "Imported 0 notes." },
        { 5, 2, "Imported 5 notes. Skipped 2 already in your library." },
        { 3, 1, "Imported 3 notes. Skipped 1 already in your library." },
        { 1, 1, "Imported 1 note. Skipped 1 already in your library." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(NoteArchive::importSummary(c.imported, c.skipped), QString::fromLatin1(c.expected));
}

// A store file with a second connection that can hold the write lock, as another program would.
class NoteArchiveImportStoreFile : public testing::Test {
protected:
    // Has to stay above the path, which is built from it. As a fixture member it also outlives the
    // stores that a test opens as locals.
    test::TemporaryFolder folder;
    QString path = folder.filePath(QStringLiteral("default.store"));
};

TEST_F(NoteArchiveImportStoreFile, AFailedSaveLeavesNothingHalfImported)
{
    auto opened = test::openFileStore(path);
    ASSERT_TRUE(opened.isOpen());
    ModelContext& context = opened.container->mainContext();
    Note* mine = context.insert(std::make_unique<Note>(QStringLiteral("mine")));
    ASSERT_TRUE(context.save());

    SqliteConnection::Error openError;
    auto other = SqliteConnection::open(path, SqliteConnection::Mode::ReadWriteCreate, &openError);
    ASSERT_TRUE(other) << openError.message.toStdString();
    // BEGIN IMMEDIATE takes SQLite's write lock at once. A plain BEGIN would wait for the first
    // write and so wouldn't block the import's save.
    ASSERT_TRUE(other->execute(QStringLiteral("BEGIN IMMEDIATE"), {}, nullptr));

    NoteArchiveError error;
    // The archive carries a photo with text and a parent link, so the failed save has notes, a
    // photo, passages and a relation to undo, not just one row.
    EXPECT_FALSE(NoteArchive::importArchive(
                     archive({ note("a", R"(,"photos":[{"id":"p","sortOrder":0,"createdAt":"","ocrText":"text"}])"),
                               note("b", R"(,"parentID":"a")") }),
                     context, &error)
                     .has_value());
    EXPECT_TRUE(error.message.startsWith(QStringLiteral("The notes couldn't be imported, and nothing was added. ")))
        << error.message.toStdString();
    // Releases the lock; otherwise the save further down would fail as well.
    ASSERT_TRUE(other->execute(QStringLiteral("ROLLBACK"), {}, nullptr));

    EXPECT_EQ(context.fetch<Note>(), std::vector<Note*> { mine });
    EXPECT_EQ(context.fetchCount<PhotoAttachment>(), 0);
    EXPECT_EQ(context.fetchCount<Chunk>(), 0);
    EXPECT_FALSE(context.hasChanges());
    // Nothing rides along with the next save either.
    mine->setTitle(QStringLiteral("Mine"));
    ASSERT_TRUE(context.save());
    // Drops the container so that the next open reads what is on disk. The context reference and
    // "mine" belong to it and must not be used from here on.
    opened = {};
    auto reopened = test::openFileStore(path);
    ASSERT_TRUE(reopened.isOpen());
    EXPECT_EQ(reopened.container->mainContext().fetchCount<Note>(), 1);
}

TEST_F(NoteArchiveImportStoreFile, IdsAreStoredAsTheyAreWhateverTheyHold)
{
    const char* hostile = R"(../../x'); DROP TABLE Note;--\u0000/\"end)";
    {
        auto opened = test::openFileStore(path);
        ASSERT_TRUE(opened.isOpen());
        NoteArchiveError error;
        // The child names the same id as its parent, so the link comes about only if the id is
        // compared in full, past the null character.
        ASSERT_TRUE(NoteArchive::importArchive(archive({ note(hostile), note("child", (QByteArray(R"(,"parentID":")") + hostile + "\"").constData()) }),
                                               opened.container->mainContext(), &error))
            << error.message.toStdString();
    }
    auto reopened = test::openFileStore(path);
    ASSERT_TRUE(reopened.isOpen());
    const auto notes = reopened.container->mainContext().fetch<Note>();
    ASSERT_EQ(notes.size(), 2u);
    // The null character is added as a QChar, since it can't be left to a conversion that stops at
    // the end of a C string.
    const QString expectedId = QStringLiteral("../../x'); DROP TABLE Note;--") + QChar(0) + QStringLiteral("/\"end");
    const auto stored = std::find_if(notes.begin(), notes.end(), [](const Note* n) { return n->id() != QLatin1String("child"); });
    EXPECT_EQ((*stored)->id(), expectedId);
    const auto child = std::find_if(notes.begin(), notes.end(), [](const Note* n) { return n->id() == QLatin1String("child"); });
    EXPECT_EQ((*child)->parentNote(), *stored);
    // No entry in the store's folder may carry the id's text in its name: the id is data, not a
    // file name.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).filter(QStringLiteral("DROP")).size(), 0);
}

} // namespace
} // namespace pellora
