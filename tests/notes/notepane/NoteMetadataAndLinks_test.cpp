/*
 * Checks edits to a note's tags, colour and titles, and the links between notes. Edit functions
 * take the time to stamp as an argument, so a test sees whether updatedAt moved from past to
 * later. A link is a URL holding the target's id: the tests build it, read ids back from it, and
 * follow it in both directions over notes in a memory store. Backlink search can also be split by
 * body size, with large bodies handed back for a later check.
 */
#include "notes/NoteLinks.h"
#include "notes/NoteMetadataEdits.h"
#include "richtext/editing/BodyEditing.h"
#include "store/StoreTestSupport.h"
#include "store/body/NoteRichText.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

// Two fixed times far apart, so an edit that stamps the note cannot be mistaken for one that
// leaves it alone.
const QDateTime past(QDate(2020, 5, 1), QTime(9, 0), Qt::UTC);
const QDateTime later(QDate(2030, 1, 1), QTime(12, 0), Qt::UTC);

TEST(NoteTags, TypedTagsAreTrimmedLowerCasedAndAddedOnce)
{
    Note note;
    note.setTags({QStringLiteral("work")});
    note.setUpdatedAt(past);
    // Whitespace alone trims to nothing, and Work becomes the existing work. Both calls return
    // false and must leave the time untouched, so an ignored tag does not move the note up as
    // freshly edited.
    EXPECT_FALSE(addTag(note, QStringLiteral(" \t "), later));
    EXPECT_FALSE(addTag(note, QStringLiteral("  Work\t"), later));
    EXPECT_EQ(note.updatedAt(), past);
    EXPECT_TRUE(addTag(note, QStringLiteral("  Home "), later));
    // The hash sign is kept as part of the tag; only the case changes.
    EXPECT_TRUE(addTag(note, QStringLiteral("#Idea"), later));
    EXPECT_EQ(note.tags(), (QStringList{QStringLiteral("work"), QStringLiteral("home"), QStringLiteral("#idea")}));
    EXPECT_EQ(note.updatedAt(), later);

    // setTags stores duplicates as given, so removeTag has to take out both copies of a, not just
    // the first.
    note.setTags({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a")});
    note.setUpdatedAt(past);
    removeTag(note, QStringLiteral("a"), later);
    EXPECT_EQ(note.tags(), QStringList{QStringLiteral("b")});
    EXPECT_EQ(note.updatedAt(), later);
}

TEST(NoteMetadata, ColourTypeAndTitles)
{
    Note note(QStringLiteral("\n\nfirst line of a body that is longer than fifty characters in all\nsecond"));
    note.setUpdatedAt(past);
    // Unlike addTag with a known tag, setting the colour the note already has still stamps the
    // time.
    setNoteColor(note, note.color(), later);
    EXPECT_EQ(note.updatedAt(), later);
    EXPECT_EQ(noteTypeLabel(note), QStringLiteral("Sticky Note"));
    note.setNoteTypeRaw(QStringLiteral("minutes"));
    EXPECT_EQ(noteTypeLabel(note), QStringLiteral("Meeting Minutes"));
    // A raw type that is not recognised falls back to the sticky note label.
    note.setNoteTypeRaw(QStringLiteral("other"));
    EXPECT_EQ(noteTypeLabel(note), QStringLiteral("Sticky Note"));

    // Without a title, the first line that has text is used, cut to 50 characters: the two leading
    // line feeds are skipped and the text ends within the word characters.
    EXPECT_EQ(readOnlyTitle(note), QStringLiteral("first line of a body that is longer than fifty cha"));
    // The typed title is trimmed first, so two spaces count as none and the note's display title
    // takes over.
    EXPECT_EQ(exportTitle(QStringLiteral("  "), note), note.displayTitle());
    EXPECT_EQ(exportTitle(QStringLiteral(" Plan "), note), QStringLiteral("Plan"));
    note.setTitle(QStringLiteral("A title"));
    EXPECT_EQ(readOnlyTitle(note), QStringLiteral("A title"));
}

TEST(NoteLinks, IdsAreReadFromTheLinkAsWritten)
{
    const QString id = QStringLiteral("1B4E28BA-2FA1-11D2-883F-0016D3CCA427");
    struct Case {
        QString link;
        std::optional<QString> id;
    };
    // The scheme and the host must match exactly, case included, and the id keeps its upper case.
    // With several path parts the last one is the id, so a/b gives b; an empty path gives none.
    const Case cases[] = {
        {QStringLiteral("pellora://note/") + id, id},
        {QStringLiteral("pellora://note/a/b"), QStringLiteral("b")},
        {QStringLiteral("pellora://note/"), std::nullopt},
        {QStringLiteral("pellora://note"), std::nullopt},
        {QStringLiteral("Pellora://note/") + id, std::nullopt},
        {QStringLiteral("pellora://NOTE/") + id, std::nullopt},
        {QStringLiteral("pellora://notes/") + id, std::nullopt},
        {QStringLiteral("https://note/") + id, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(noteIDFromLink(c.link), c.id) << c.link.toStdString();
    EXPECT_EQ(noteLinkUrl(id), QStringLiteral("pellora://note/") + id);
}

TEST(NoteLinks, LinkedIdsOncePerNoteInTextOrder)
{
    TextAttributes toA = bodyAttributes(15);
    toA.link = QStringLiteral("pellora://note/A");
    TextAttributes toB = bodyAttributes(15);
    toB.link = QStringLiteral("pellora://note/B");
    TextAttributes web = bodyAttributes(15);
    web.link = QStringLiteral("https://example.org");
    AttributedText text;
    text.append(QStringLiteral("b"), toB);
    text.append(QStringLiteral(" "), bodyAttributes(15));
    text.append(QStringLiteral("w"), web);
    text.append(QStringLiteral("a"), toA);
    text.append(QStringLiteral(" again "), bodyAttributes(15));
    text.append(QStringLiteral("b"), toB);
    // B comes first because its link stands first in the text. Its second link adds nothing, and
    // the web link is passed over.
    EXPECT_EQ(linkedNoteIDs(text), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
}

TEST(NoteLinks, LinksOutAndBacklinksOverStoredNotes)
{
    ModelContainerResult store = test::openMemoryStore();
    ModelContext& context = store.container->mainContext();
    Note* target = context.insert(std::make_unique<Note>(QString(), QStringLiteral("Target")));
    Note* linking = context.insert(std::make_unique<Note>(QStringLiteral("see")));
    Note* mentioning = context.insert(std::make_unique<Note>());
    // It has plain text but no rich text, so the search must cope with a note that has no stored
    // rich body.
    Note* unrelated = context.insert(std::make_unique<Note>(QStringLiteral("no rich text")));
    Note* untitled = context.insert(std::make_unique<Note>());

    const std::optional<AttributedText> link = noteLink(*target, fontForTextStyle(NoteTextStyle::body, 15));
    // Stops the test here if no link was made, because the lines below dereference it.
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->string(), QStringLiteral("Target"));
    EXPECT_EQ(link->runs().size(), 1u);
    EXPECT_EQ(link->attributesAt(0).link, QStringLiteral("pellora://note/") + target->id());
    EXPECT_EQ(noteLink(*untitled, TextFont::system(15))->string(), QStringLiteral("Untitled Note"));

    AttributedText body(QStringLiteral("see "), bodyAttributes(15));
    body.append(*link);
    // storeAttributedText returns a value when it fails, so an empty result means the body was
    // stored.
    ASSERT_FALSE(storeAttributedText(*linking, body).has_value());
    // The URL written as plain text counts too.
    ASSERT_FALSE(storeAttributedText(*mentioning, AttributedText(QStringLiteral("pellora://note/") + target->id(),
                                                                 bodyAttributes(15)))
                     .has_value());
    // The target linking to itself is not its own backlink.
    AttributedText self;
    self.append(*link);
    ASSERT_FALSE(storeAttributedText(*target, self).has_value());

    const std::vector<Note*> all = context.fetch<Note>();
    EXPECT_EQ(backlinks(target->id(), all), (std::vector<Note*>{linking, mentioning}));
    EXPECT_TRUE(backlinks(unrelated->id(), all).empty());

    // The ids in the text are looked up in the list passed in, so that list decides which notes
    // can be returned.
    EXPECT_EQ(outgoingLinkedNotes(body, all), std::vector<Note*>{target});
    target->softDelete();
    // The soft-deleted target is left out of this list. Its id is still in the body but no longer
    // leads to a note.
    const std::vector<Note*> active = context.fetch<Note>([](const Note& n) { return !n.isSoftDeleted(); });
    EXPECT_TRUE(outgoingLinkedNotes(body, active).empty());
}

TEST(NoteLinks, BodiesLargerThanTheLimitAreLeftToAWorker)
{
    ModelContainerResult store = test::openMemoryStore();
    ModelContext& context = store.container->mainContext();
    Note* target = context.insert(std::make_unique<Note>(QString(), QStringLiteral("Target")));
    const QByteArray url = (QStringLiteral("pellora://note/") + target->id()).toUtf8();
    struct Case {
        const char* what;
        QByteArray body;
        bool links;
    };
    // The bodies are raw bytes, not encoded rich text, because the search looks for the URL's
    // bytes. 4096 is well over the limit of 1024 used below, and the link at the very end shows
    // that a large body is searched to its end.
    const Case cases[] = {
        {"small, linking", "see " + url, true},
        {"small, not linking", "nothing here", false},
        {"large, linking at its end", QByteArray(4096, 'x') + url, true},
        {"large, not linking", QByteArray(4096, 'y'), false},
    };
    // The target takes position 0, so the note for case i sits at position i + 1.
    std::vector<Note*> candidates{target};
    for (const Case& c : cases) {
        Note* note = context.insert(std::make_unique<Note>(QString(), QString::fromLatin1(c.what)));
        note->setRichTextData(c.body);
        candidates.push_back(note);
    }

    // Position 1 is small and links, so it is found. Position 2 is small and does not, so it is
    // dropped. Positions 3 and 4 are over the limit and are put off without an answer, whether
    // they link or not.
    const BacklinkSlice slice = backlinksAtHand(target->id(), candidates, 1024);
    EXPECT_EQ(slice.found, std::vector<Note*>{candidates[1]});
    EXPECT_EQ(slice.foundPositions, std::vector<std::size_t>{1});
    // Must hold before laterNotes[0] is read below.
    ASSERT_EQ(slice.later.size(), 2u);
    EXPECT_EQ(slice.laterPositions, (std::vector<std::size_t>{3, 4}));
    EXPECT_EQ(slice.laterNotes[0].data(), candidates[3]);
    for (std::size_t i = 0; i < slice.later.size(); ++i) {
        // Undoes the shift made by the target: position 3 belongs to cases[2] and position 4 to
        // cases[3].
        const Case& c = cases[slice.laterPositions[i] - 1];
        EXPECT_EQ(bodyLinksTo(target->id(), slice.later[i]), c.links) << c.what;
    }
    // With no limit every body is looked through at once, as `backlinks` does.
    EXPECT_EQ(backlinks(target->id(), candidates), (std::vector<Note*>{candidates[1], candidates[3]}));

    // A body its reader cannot bring links nowhere; one it brings is looked through.
    EXPECT_FALSE(bodyLinksTo(target->id(), BodyToSearch{std::nullopt, [](std::optional<QByteArray>*) { return false; }}));
    // No bytes are given up front, so the answer rests on the reader, which fills in the value and
    // returns true to say that it succeeded.
    EXPECT_TRUE(bodyLinksTo(target->id(), BodyToSearch{std::nullopt, [url](std::optional<QByteArray>* value) {
                                *value = url;
                                return true;
                            }}));
}

} // namespace
} // namespace pellora
