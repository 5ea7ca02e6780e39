/*
 * Checks a note record first as a free-standing object, for its defaults, palette, derived texts
 * and tag encoding, then inside a store context, for parent links, soft deletion, moves and change
 * signals. The derived texts run from two case tables that share one struct, and their lengths are
 * counted in characters as a reader sees them, not in UTF-16 units. Tags pass through a JSON
 * string that is the stored form, with a decoded list on top that has to follow it. The tree tests
 * insert notes before linking them, and where a test compares times or pending changes, it takes
 * its baseline just before the step under test.
 */
#include "store/Note.h"

#include "store/NoteColorPalette.h"
#include "store/NoteType.h"
#include "store/PhotoAttachment.h"
#include "store/StoreTestSupport.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace pellora {
namespace {

// Counts units, not UTF-16 code units: repeated(thumbs, 50) holds 50 visible characters but 200
// QChars, since each thumb takes four. A count of zero or less gives a null string.
QString repeated(const QString& unit, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}

// ---- designated initialiser, type and palette ------------------------------------------------

TEST(NoteTest, InitialiserSetsArgumentsAndDefaults)
{
    // The two clock readings bracket the construction, so the timestamps can be checked without a
    // fixed clock.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    Note note(QStringLiteral("Body"), QStringLiteral("Title"), QStringLiteral("#93c5fd"),
              { QStringLiteral("work"), QStringLiteral("home") }, true, true, NoteType::minutes);
    const QDateTime after = QDateTime::currentDateTimeUtc();

    // Upper-case hex without braces is required; the default QUuid::toString() form, lower-case in
    // braces, would not match.
    static const QRegularExpression uuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    EXPECT_TRUE(uuid.match(note.id()).hasMatch()) << note.id().toStdString();
    EXPECT_EQ(note.bodyText(), QStringLiteral("Body"));
    EXPECT_EQ(note.title(), QStringLiteral("Title"));
    EXPECT_EQ(note.color(), QStringLiteral("#93c5fd"));
    // The stored form is compact JSON, with no space after the comma and the tags in the order
    // given.
    EXPECT_EQ(note.tagsRaw(), QStringLiteral(R"(["work","home"])"));
    EXPECT_TRUE(note.pinned());
    EXPECT_TRUE(note.starred());
    EXPECT_EQ(note.noteTypeRaw(), QStringLiteral("minutes"));
    // These three checks form one chain, before <= created <= updated <= after. Equality is
    // allowed because the steps can fall within the same clock tick.
    EXPECT_LE(before, note.createdAt());
    EXPECT_LE(note.createdAt(), note.updatedAt());
    EXPECT_LE(note.updatedAt(), after);
    EXPECT_FALSE(note.richTextData().has_value());
    EXPECT_EQ(note.parentNote(), nullptr);
    EXPECT_TRUE(note.childNotes().empty());
    EXPECT_TRUE(note.chunks().empty());
    EXPECT_TRUE(note.photos().empty());
    EXPECT_FALSE(note.isSoftDeleted());
    EXPECT_FALSE(note.deletedAt().has_value());
    // A note built directly belongs to no context until it is inserted into one.
    EXPECT_EQ(note.modelContext(), nullptr);

    // With no arguments the title is absent rather than empty, and the tags are an empty JSON
    // array rather than an empty string.
    const Note plain;
    EXPECT_EQ(plain.color(), QStringLiteral("#fef08a"));
    EXPECT_EQ(plain.tagsRaw(), QStringLiteral("[]"));
    EXPECT_EQ(plain.noteTypeRaw(), QStringLiteral("sticky"));
    EXPECT_FALSE(plain.title().has_value());
    EXPECT_NE(plain.id(), note.id());
}

TEST(NoteTest, NoteTypeRawValuesAndNames)
{
    // Fatal on purpose, as the next check indexes into the list.
    ASSERT_EQ(note_type::allCases.size(), 2u);
    EXPECT_EQ(note_type::allCases[0], NoteType::sticky);
    EXPECT_EQ(note_type::rawValue(NoteType::sticky), QStringLiteral("sticky"));
    EXPECT_EQ(note_type::rawValue(NoteType::minutes), QStringLiteral("minutes"));
    EXPECT_EQ(note_type::displayName(NoteType::sticky), QStringLiteral("Sticky Note"));
    EXPECT_EQ(note_type::displayName(NoteType::minutes), QStringLiteral("Meeting Minutes"));
    EXPECT_EQ(note_type::fromRawValue(QStringLiteral("minutes")), NoteType::minutes);
    // Matching is exact and case-sensitive, so a capital M already makes the value unknown.
    // Unknown text yields nullopt here, not a fallback to sticky.
    EXPECT_EQ(note_type::fromRawValue(QStringLiteral("Minutes")), std::nullopt);
    EXPECT_EQ(note_type::fromRawValue(QString()), std::nullopt);
}

TEST(NoteTest, ColourPaletteInPickerOrder)
{
    const auto& palette = noteColorPalette();
    // Must be fatal: the loop below uses the palette's size to index the expected table, so a
    // ninth colour would read past its end.
    ASSERT_EQ(palette.size(), 8u);
    const char* expected[][2] = { { "Yellow", "#fef08a" }, { "Blue", "#93c5fd" }, { "Green", "#86efac" },
                                  { "Pink", "#f9a8d4" },   { "Purple", "#c4b5fd" }, { "Orange", "#fdba74" },
                                  { "Red", "#fca5a5" },    { "Teal", "#5eead4" } };
    for (std::size_t i = 0; i < palette.size(); ++i) {
        EXPECT_EQ(palette[i].name, QLatin1String(expected[i][0]));
        EXPECT_EQ(palette[i].hex, QLatin1String(expected[i][1]));
    }
    // Ties the default colour of a new note to the first palette entry; reordering the palette
    // means changing both.
    EXPECT_EQ(palette.front().hex, Note::defaultColor);
}

// ---- derived texts ---------------------------------------------------------------------------

struct TextCase {
    // Also used as the suffix of the generated test name, so it must be unique within its table
    // and hold only letters, digits and underscores.
    const char* name;
    // Absent and empty are distinct inputs, but both tables expect an empty title to behave like
    // an absent one.
    std::optional<QString> title;
    QString body;
    QString expected;
};

// Found by GoogleTest through argument-dependent lookup, so it must stay in the namespace of
// TextCase. Without it a failure would print the struct's raw bytes.
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class DisplayTitleTest : public testing::TestWithParam<TextCase> { };

TEST_P(DisplayTitleTest, Derives)
{
    const auto& c = GetParam();
    // The constructor takes the body first and the title second, the reverse of the field order in
    // TextCase.
    Note note(c.body, c.title);
    EXPECT_EQ(note.displayTitle(), c.expected);
}

// Four QChars, two surrogate pairs. A cut at 50 QChars would keep only twelve and a half of them,
// which is what the emoji cases guard against.
const QString thumbs = QStringLiteral(u"👍🏽");                // two code points, one character
// Eleven QChars: four surrogate pairs and three joiners. Fifty families are therefore 550 QChars
// long.
const QString family = QStringLiteral(u"👩\u200D👩\u200D👧\u200D👦"); // ZWJ sequence, one character
const QString accented = QStringLiteral(u"e\u0301\u0323");       // letter and two combining marks

// A non-empty title is returned whole, even if it is long or only spaces. Otherwise the first
// non-empty line of the body is used, cut to 50 characters. In the CR LF case, 49 letters plus the
// pair make exactly 50 characters (51 QChars), and since the pair does not end the line, the cut
// falls before "bbb". A body with no non-empty line, such as two line feeds, comes back as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, DisplayTitleTest,
    testing::Values(
        TextCase { "TitleWins", QStringLiteral("Groceries"), QStringLiteral("milk"), QStringLiteral("Groceries") },
        TextCase { "TitleOfSpacesIsKept", QStringLiteral("   "), QStringLiteral("milk"), QStringLiteral("   ") },
        TextCase { "LongTitleNotCut", repeated(QStringLiteral("t"), 80), {}, repeated(QStringLiteral("t"), 80) },
        TextCase { "EmptyTitleFallsBackToBody", QString(), QStringLiteral("\n\nFirst line\nSecond"), QStringLiteral("First line") },
        TextCase { "NoTitleEmptyBody", std::nullopt, QString(), QString() },
        TextCase { "FirstLineCutTo50", std::nullopt, repeated(QStringLiteral("a"), 80) + QStringLiteral("\nnext"),
                   repeated(QStringLiteral("a"), 50) },
        TextCase { "EmojiCountAsOne", std::nullopt, repeated(thumbs, 60), repeated(thumbs, 50) },
        TextCase { "ZwjSequenceCountsAsOne", std::nullopt, repeated(family, 51), repeated(family, 50) },
        TextCase { "CombiningMarksCountAsOne", std::nullopt, repeated(accented, 70), repeated(accented, 50) },
        TextCase { "CrLfIsOneCharacterNotALineBreak", std::nullopt,
                   repeated(QStringLiteral("a"), 49) + QStringLiteral("\r\nbbb"),
                   repeated(QStringLiteral("a"), 49) + QStringLiteral("\r\n") },
        TextCase { "LineOfSpacesIsNotEmpty", std::nullopt, QStringLiteral("   \nSecond"), QStringLiteral("   ") },
        TextCase { "OnlyLineFeeds", std::nullopt, QStringLiteral("\n\n"), QStringLiteral("\n\n") }),
    [](const testing::TestParamInfo<TextCase>& param) { return std::string(param.param.name); });

// Shares TextCase with the title tests but needs a fixture class of its own, since each table is
// bound to one suite.
class PreviewTest : public testing::TestWithParam<TextCase> { };

TEST_P(PreviewTest, Derives)
{
    const auto& c = GetParam();
    Note note(c.body, c.title);
    EXPECT_EQ(note.preview(), c.expected);
}

// With a title, the body is shown untrimmed and cut to 200 characters. Without one, the first line
// is dropped and the rest is trimmed, then cut. The dropped line is the literal first one, even
// when empty: for "\nShown in title\nMore" the display title is "Shown in title", and the preview
// still starts with that same line. As CR LF does not split, "Heading\r\nBody" is a single line
// and leaves no preview.
INSTANTIATE_TEST_SUITE_P(
    Cases, PreviewTest,
    testing::Values(
        TextCase { "WithTitleBodyUntrimmed", QStringLiteral("T"), QStringLiteral("\n  lead\nmore"), QStringLiteral("\n  lead\nmore") },
        TextCase { "WithTitleCutTo200", QStringLiteral("T"), repeated(QStringLiteral("x"), 250), repeated(QStringLiteral("x"), 200) },
        TextCase { "WithTitleEmojiCut", QStringLiteral("T"), repeated(thumbs, 201), repeated(thumbs, 200) },
        TextCase { "SingleLine", std::nullopt, QStringLiteral("Only line"), QString() },
        TextCase { "SingleLineWithFinalLineFeed", std::nullopt, QStringLiteral("Only line\n"), QString() },
        TextCase { "HeadingEmptyLineAndPaddedLine", std::nullopt, QStringLiteral("Heading\n\n  last line  "), QStringLiteral("last line") },
        TextCase { "LeadingEmptyLineKeepsTitleLine", std::nullopt, QStringLiteral("\nShown in title\nMore"),
                   QStringLiteral("Shown in title\nMore") },
        TextCase { "CrLfDoesNotSplit", std::nullopt, QStringLiteral("Heading\r\nBody"), QString() },
        TextCase { "TrailingCrLfTrimmed", std::nullopt, QStringLiteral("Heading\nbody text\r\n"), QStringLiteral("body text") },
        TextCase { "CombiningMarksCut", std::nullopt, QStringLiteral("H\n") + repeated(accented, 250), repeated(accented, 200) },
        TextCase { "EmptyTitleCountsAsNone", QString(), QStringLiteral("Heading\nbody"), QStringLiteral("body") }),
    [](const testing::TestParamInfo<TextCase>& param) { return std::string(param.param.name); });

// ---- tags -------------------------------------------------------------------------------------

TEST(NoteTagsTest, DecodesTagsRaw)
{
    // The raw text is given as UTF-8 bytes, so the Japanese tag relies on this source being
    // compiled as UTF-8.
    struct Case {
        const char* raw;
        QStringList expected;
    };
    const Case cases[] = {
        { "[]", {} },
        { R"(["a","b"])", { QStringLiteral("a"), QStringLiteral("b") } },
        { R"([ "b" , "a", "b", " x " ])", { QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral(" x ") } },
        { R"(["caf\u00e9","日本"])", { QStringLiteral(u"café"), QStringLiteral(u"日本") } },
        { "not json", {} },
        { "", {} },
        { R"(["a",1])", {} },
        { R"({"a":"b"})", {} },
        { R"("a")", {} },
        { R"(["a"] trailing)", {} },
    };
    for (const auto& c : cases) {
        // A fresh note for each case keeps a list decoded earlier from answering for the current
        // text.
        Note note;
        note.setTagsRaw(QString::fromUtf8(c.raw));
        EXPECT_EQ(note.tags(), c.expected) << c.raw;
    }
}

TEST(NoteTagsTest, WritesCompactJsonInOrderWithDuplicates)
{
    Note note;
    note.setTags({ QStringLiteral("a"), QStringLiteral("b") });
    EXPECT_EQ(note.tagsRaw(), QStringLiteral(R"(["a","b"])"));
    EXPECT_EQ(note.tags(), QStringList({ QStringLiteral("a"), QStringLiteral("b") }));

    // The quotes have to be escaped in the JSON, so the check is a round trip through tags()
    // rather than a comparison of the stored text.
    note.setTags({ QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("say \"hi\"") });
    EXPECT_EQ(note.tags(), QStringList({ QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("say \"hi\"") }));

    // Clearing writes an empty array, the same text a new note starts with.
    note.setTags({});
    EXPECT_EQ(note.tagsRaw(), QStringLiteral("[]"));
}

TEST(NoteTagsTest, UnencodableListStoresEmptyArray)
{
    // Starts with a valid tag, so that an empty result shows the old list was replaced and not
    // merely kept.
    Note note(QString(), std::nullopt, Note::defaultColor, { QStringLiteral("ok") });
    // Half of a surrogate pair has no valid UTF-8 form. One such tag empties the whole list, and
    // "fine" goes with it.
    const QChar loneSurrogate(0xD800);
    note.setTags({ QStringLiteral("fine"), QString(loneSurrogate) });
    EXPECT_EQ(note.tagsRaw(), QStringLiteral("[]"));
    EXPECT_TRUE(note.tags().isEmpty());
}

TEST(NoteTagsTest, CacheFollowsEveryChangeOfTagsRaw)
{
    // Each write is followed by a read, so a decoded list is already in place when the next write
    // has to displace it.
    Note note;
    note.setTagsRaw(QStringLiteral(R"(["one"])"));
    EXPECT_EQ(note.tags(), QStringList { QStringLiteral("one") });
    // Invalid text after a valid one: the stale cache entry must not answer.
    note.setTagsRaw(QStringLiteral("[oops"));
    EXPECT_TRUE(note.tags().isEmpty());
    // Text that cannot be decoded is still stored as given; only the decoded view is empty.
    EXPECT_EQ(note.tagsRaw(), QStringLiteral("[oops"));
    note.setTagsRaw(QStringLiteral(R"(["two"])"));
    EXPECT_EQ(note.tags(), QStringList { QStringLiteral("two") });
    // Going back to an earlier value must give that value's tags again, not those read last.
    note.setTagsRaw(QStringLiteral(R"(["one"])"));
    EXPECT_EQ(note.tags(), QStringList { QStringLiteral("one") });
}

// ---- hierarchy and trash --------------------------------------------------------------------

class NoteTreeTest : public test::MemoryStoreTest {
protected:
    // The context takes ownership and the returned pointer only borrows the note. The link is made
    // after insertion, so parent and child are in the same context by then.
    Note* add(const QString& body, Note* parent = nullptr)
    {
        auto* note = context().insert(std::make_unique<Note>(body));
        if (parent != nullptr) {
            // A non-fatal check, because GoogleTest's fatal ones can only be used in functions
            // that return void.
            EXPECT_TRUE(note->setParentNote(parent));
        }
        return note;
    }
};

TEST_F(NoteTreeTest, SoftDeleteCoversTheWholeSubtreeWithoutTouchingUpdatedAt)
{
    Note* top = add(QStringLiteral("top"));
    Note* child = add(QStringLiteral("child"), top);
    Note* grandchild = add(QStringLiteral("grandchild"), child);
    Note* other = add(QStringLiteral("other"));
    // Deleted ahead of its ancestors, so the later deletion of the top note meets a subtree that
    // is already partly in the trash.
    grandchild->softDelete();
    const auto firstDeletedAt = grandchild->deletedAt();
    const QDateTime updated[] = { top->updatedAt(), child->updatedAt(), grandchild->updatedAt() };

    top->softDelete();

    for (Note* note : { top, child, grandchild }) {
        EXPECT_TRUE(note->isSoftDeleted()) << note->bodyText().toStdString();
        EXPECT_TRUE(note->deletedAt().has_value());
    }
    // The second deletion may set a new time or keep the first one, but must not move it back.
    EXPECT_GE(*grandchild->deletedAt(), *firstDeletedAt);
    EXPECT_EQ(top->updatedAt(), updated[0]);
    EXPECT_EQ(child->updatedAt(), updated[1]);
    EXPECT_EQ(grandchild->updatedAt(), updated[2]);
    EXPECT_FALSE(other->isSoftDeleted());
}

TEST_F(NoteTreeTest, RestoreDetachesFromADeletedParentOnly)
{
    Note* parent = add(QStringLiteral("parent"));
    Note* child = add(QStringLiteral("child"), parent);
    Note* grandchild = add(QStringLiteral("grandchild"), child);
    parent->softDelete();

    // Restored while its parent is still deleted, so it must become a root; otherwise an active
    // note would hang under a deleted one. The link has to go from both sides.
    child->restore();
    EXPECT_FALSE(child->isSoftDeleted());
    EXPECT_FALSE(child->deletedAt().has_value());
    EXPECT_EQ(child->parentNote(), nullptr);
    EXPECT_TRUE(parent->childNotes().empty());
    EXPECT_TRUE(grandchild->isSoftDeleted()) << "sub-notes are restored one by one";
    EXPECT_EQ(grandchild->parentNote(), child);

    // Its parent is active by now, so this time the link stays.
    grandchild->restore();
    EXPECT_EQ(grandchild->parentNote(), child) << "an active parent keeps its sub-note";
}

TEST_F(NoteTreeTest, MoveTakesParentColourAndTagsAndSetsUpdatedAt)
{
    // The two notes differ in both colour and tags, so what is taken over from the new parent can
    // be told from what the note had.
    Note* yellow = context().insert(std::make_unique<Note>(QStringLiteral("y"), std::nullopt, QStringLiteral("#fef08a"),
                                                           QStringList { QStringLiteral("work") }));
    Note* blue = context().insert(std::make_unique<Note>(QStringLiteral("b"), std::nullopt, QStringLiteral("#93c5fd"),
                                                         QStringList { QStringLiteral("home") }));
    const QDateTime before = yellow->updatedAt();

    ASSERT_TRUE(yellow->move(blue));
    EXPECT_EQ(yellow->parentNote(), blue);
    EXPECT_EQ(blue->childNotes(), std::vector<Note*> { yellow });
    EXPECT_EQ(yellow->color(), QStringLiteral("#93c5fd"));
    EXPECT_EQ(yellow->tags(), QStringList { QStringLiteral("home") });
    // Not strictly greater, since the move can happen within the same clock tick.
    EXPECT_GE(yellow->updatedAt(), before);
    const QDateTime afterFirstMove = yellow->updatedAt();

    // A null target makes the note a root. It has no parent to take from, so it keeps blue's
    // colour and tags instead of going back to its own.
    ASSERT_TRUE(yellow->move(nullptr));
    EXPECT_EQ(yellow->parentNote(), nullptr);
    EXPECT_TRUE(blue->childNotes().empty());
    EXPECT_EQ(yellow->color(), QStringLiteral("#93c5fd"));
    EXPECT_EQ(yellow->tags(), QStringList { QStringLiteral("home") });
    EXPECT_GE(yellow->updatedAt(), afterFirstMove);
}

TEST_F(NoteTreeTest, MoveIntoOwnSubtreeIsRefusedAndChangesNothing)
{
    Note* top = add(QStringLiteral("top"));
    Note* child = add(QStringLiteral("child"), top);
    Note* grandchild = add(QStringLiteral("grandchild"), child);
    // A colour other than the default, so a refused move that had already copied the target's
    // colour would show up in the check on top.
    grandchild->setColor(QStringLiteral("#86efac"));
    // Clears the pending changes, so that hasChanges() below reports only what the refused moves
    // did.
    ASSERT_TRUE(context().save());

    // The note itself counts as part of its own subtree, so it is refused as a target too.
    for (Note* target : { top, child, grandchild }) {
        EXPECT_FALSE(top->move(target)) << target->bodyText().toStdString();
    }
    // The plain setter refuses cycles as well, not just move().
    EXPECT_FALSE(child->setParentNote(grandchild));
    EXPECT_EQ(top->parentNote(), nullptr);
    EXPECT_EQ(top->color(), Note::defaultColor);
    EXPECT_EQ(child->parentNote(), top);
    EXPECT_FALSE(context().hasChanges());

    // A sibling subtree is a fine new home.
    Note* other = add(QStringLiteral("other"));
    EXPECT_TRUE(child->move(other));
    EXPECT_EQ(grandchild->parentNote(), child);
}

TEST_F(NoteTreeTest, ActiveChildrenNewestFirstStableAndWithoutDeleted)
{
    Note* parent = add(QStringLiteral("parent"));
    EXPECT_EQ(parent->activeChildCount(), 0);
    EXPECT_TRUE(parent->activeChildren().empty());

    Note* first = add(QStringLiteral("first"), parent);
    Note* second = add(QStringLiteral("second"), parent);
    Note* newest = add(QStringLiteral("newest"), parent);
    Note* trashed = add(QStringLiteral("trashed"), parent);
    // A fixed time gives two notes exactly the same updatedAt, which real clock readings could not
    // guarantee.
    const QDateTime same = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    first->setUpdatedAt(same);
    second->setUpdatedAt(same);
    newest->setUpdatedAt(same.addSecs(60));
    // The latest time of all, so this note would come first if deleted notes were not filtered
    // out.
    trashed->setUpdatedAt(same.addSecs(120));
    trashed->softDelete();

    EXPECT_EQ(parent->activeChildCount(), 3);
    // Newest is 60 seconds ahead; first and second tie and keep the order in which they were
    // added.
    EXPECT_EQ(parent->activeChildren(), (std::vector<Note*> { newest, first, second }));
    // The plain child list still holds the deleted note; only the active views leave it out.
    EXPECT_EQ(parent->childNotes().size(), 4u);
}

TEST_F(NoteTreeTest, PhotoCountFollowsPhotos)
{
    Note* note = add(QStringLiteral("n"));
    EXPECT_EQ(note->photoCount(), 0);
    // Passing the note to the constructor is what links the photo; nothing is added to the note's
    // list by hand.
    context().insert(std::make_unique<PhotoAttachment>(QByteArray("img"), std::nullopt, 0, note));
    context().insert(std::make_unique<PhotoAttachment>(QByteArray("img"), std::nullopt, 1, note));
    EXPECT_EQ(note->photoCount(), 2);
}

TEST_F(NoteTreeTest, WritesNotifyObserversWithThePropertyName)
{
    Note* note = add(QStringLiteral("n"));
    QStringList seen;
    // Connected after the note was added, so writes made while setting up are not recorded.
    QObject::connect(note, &Record::changed, [&seen](const QStringList& properties) { seen += properties; });
    note->setTitle(QStringLiteral("New"));
    note->setTitle(QStringLiteral("New")); // unchanged: no notification
    note->setTags({ QStringLiteral("t") });
    note->setPinned(true);
    // A tag change is announced under the stored property, tagsRaw, not under the name of the
    // setter. The order is that of the writes, and the repeated title adds nothing.
    EXPECT_EQ(seen, QStringList({ QStringLiteral("title"), QStringLiteral("tagsRaw"), QStringLiteral("pinned") }));
}

} // namespace
} // namespace pellora
