/*
 * Pins down how a sidebar choice becomes a string and is read back, when two choices are equal,
 * and how they are labelled. The round trip is compared with literal strings in both directions,
 * so a change of the stored form fails here even if writing and reading still agree. Tags take
 * free text, so names that look like a fixed item or contain the tag prefix go through the same
 * checks.
 */
#include "app/SidebarItem.h"

#include <QSet>
#include <gtest/gtest.h>

namespace pellora {
namespace {

TEST(SidebarItem, EveryItemReadsBackFromItsStoredValue)
{
    const std::vector<std::pair<SidebarItem, QString>> cases {
        {SidebarItem::allNotes(), "allNotes"},
        {SidebarItem::stickyNotes(), "stickyNotes"},
        {SidebarItem::meetingMinutes(), "meetingMinutes"},
        {SidebarItem::pinned(), "pinned"},
        {SidebarItem::starred(), "starred"},
        {SidebarItem::chat(), "chat"},
        {SidebarItem::deletedNotes(), "deletedNotes"},
        {SidebarItem::tag("Work"), "tag:Work"},
        {SidebarItem::tag("chat"), "tag:chat"},         // a tag named like a fixed item stays a tag
        {SidebarItem::tag(""), "tag:"},                 // the empty name
        {SidebarItem::tag("a:b tag:c"), "tag:a:b tag:c"}, // the name unescaped
    };
    for (const auto& [item, stored] : cases) {
        EXPECT_EQ(item.storedValue(), stored);
        EXPECT_EQ(SidebarItem::fromStoredValue(stored), item) << stored.toStdString();
    }
}

TEST(SidebarItem, AStringThatNamesNoItemReadsAsAllNotes)
{
    // Near misses: the wrong case in a name or in the prefix, and a leading space. Matching is
    // exact, with no trimming.
    for (const QString& stored : {QString(), QStringLiteral("AllNotes"), QStringLiteral("Tag:Work"),
                                  QStringLiteral("trash"), QStringLiteral(" chat")})
        EXPECT_EQ(SidebarItem::fromStoredValue(stored), SidebarItem::allNotes()) << stored.toStdString();
}

TEST(SidebarItem, TagsCompareCaseSensitivelyButCanonicalSpellingsAsOne)
{
    EXPECT_NE(SidebarItem::tag("work"), SidebarItem::tag("Work"));
    EXPECT_NE(SidebarItem::tag("work").storedValue(), SidebarItem::tag("Work").storedValue());
    // The same word spelled with one code point for é and with e plus a combining accent. Equal
    // items must also hash alike, or a QSet could keep both.
    const SidebarItem composed = SidebarItem::tag(QStringLiteral("caf\u00e9"));
    const SidebarItem decomposed = SidebarItem::tag(QStringLiteral("cafe\u0301"));
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(qHash(composed), qHash(decomposed));
    EXPECT_NE(SidebarItem::tag("chat"), SidebarItem::chat());
    // Four entries give three members, because the two spellings count as one.
    const QSet<SidebarItem> set {SidebarItem::allNotes(), SidebarItem::tag("x"), composed, decomposed};
    EXPECT_EQ(set.size(), 3);
}

TEST(SidebarItem, LibraryItemsAndLabels)
{
    QStringList labels;
    for (const SidebarItem& item : SidebarItem::libraryItems())
        labels << item.label();
    EXPECT_EQ(labels, (QStringList {"All Notes", "Sticky Notes", "Meeting Minutes", "Pinned", "Starred"}));
    EXPECT_EQ(SidebarItem::chat().label(), QStringLiteral("AI Chat"));
    EXPECT_EQ(SidebarItem::deletedNotes().label(), QStringLiteral("Deleted Notes"));
    EXPECT_EQ(SidebarItem::tag("Ideas").label(), QStringLiteral("Ideas"));
}

} // namespace
} // namespace pellora
