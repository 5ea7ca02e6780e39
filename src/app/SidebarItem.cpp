/*
 * Maps sidebar entries to and from their stored strings and gives them a label, a symbol, equality
 * and a hash. The fixed kinds take their strings from one table, while a tag is built from its own
 * name, so each method handles tags before it turns to the table.
 */
#include "app/SidebarItem.h"

#include "base/Text.h"

#include <QCoreApplication>

namespace pellora {

namespace {

const QString tagPrefix = QStringLiteral("tag:");

struct FixedItem {
    SidebarItem::Kind kind;
    const char* storedValue;
    const char* label;
    const char* symbol;
};

// The fixed items in the order a stored string is tried against them.
constexpr std::array<FixedItem, 7> fixedItems {{
    {SidebarItem::Kind::allNotes, "allNotes", QT_TRANSLATE_NOOP("SidebarItem", "All Notes"), "note.text"},
    {SidebarItem::Kind::stickyNotes, "stickyNotes", QT_TRANSLATE_NOOP("SidebarItem", "Sticky Notes"), "note"},
    {SidebarItem::Kind::meetingMinutes, "meetingMinutes", QT_TRANSLATE_NOOP("SidebarItem", "Meeting Minutes"),
     "doc.text"},
    {SidebarItem::Kind::pinned, "pinned", QT_TRANSLATE_NOOP("SidebarItem", "Pinned"), "pin"},
    {SidebarItem::Kind::starred, "starred", QT_TRANSLATE_NOOP("SidebarItem", "Starred"), "star"},
    {SidebarItem::Kind::chat, "chat", QT_TRANSLATE_NOOP("SidebarItem", "AI Chat"), "bubble.left.and.bubble.right"},
    {SidebarItem::Kind::deletedNotes, "deletedNotes", QT_TRANSLATE_NOOP("SidebarItem", "Deleted Notes"),
     "trash"},
}};

// Null for Kind::tag, which has no row. The callers dereference the result unchecked, so they rule
// tags out first, and a new fixed kind needs a row in the table.
const FixedItem* fixedItemOf(SidebarItem::Kind kind)
{
    for (const FixedItem& item : fixedItems)
        if (item.kind == kind)
            return &item;
    return nullptr;
}

} // namespace

SidebarItem SidebarItem::fromStoredValue(const QString& storedValue)
{
    // The prefix decides first: "tag:pinned" is a tag named "pinned", while plain "pinned" is the
    // fixed item. Matching is case-sensitive, so "Pinned" ends as All Notes.
    if (storedValue.startsWith(tagPrefix))
        return tag(storedValue.mid(tagPrefix.size()));
    for (const FixedItem& item : fixedItems)
        if (storedValue == QLatin1StringView(item.storedValue))
            return SidebarItem(item.kind);
    return allNotes();
}

const std::array<SidebarItem, 5>& SidebarItem::libraryItems()
{
    static const std::array<SidebarItem, 5> items {allNotes(), stickyNotes(), meetingMinutes(), pinned(),
                                                   starred()};
    return items;
}

QString SidebarItem::storedValue() const
{
    if (m_kind == Kind::tag)
        return tagPrefix + m_tagName;
    return QLatin1StringView(fixedItemOf(m_kind)->storedValue);
}

QString SidebarItem::label() const
{
    if (m_kind == Kind::tag)
        return m_tagName;
    // The table only marks its labels for translation; the lookup happens here on each call, while
    // stored values stay the same in every language.
    return QCoreApplication::translate("SidebarItem", fixedItemOf(m_kind)->label);
}

QString SidebarItem::symbol() const
{
    if (m_kind == Kind::tag)
        return QStringLiteral("tag");
    return QLatin1StringView(fixedItemOf(m_kind)->symbol);
}

bool operator==(const SidebarItem& a, const SidebarItem& b)
{
    if (a.m_kind != b.m_kind)
        return false;
    // Identical names settle it without computing canonical forms, which are needed only when the
    // spellings differ.
    return a.m_kind != SidebarItem::Kind::tag || a.m_tagName == b.m_tagName
        || text::canonicalForm(a.m_tagName) == text::canonicalForm(b.m_tagName);
}

size_t qHash(const SidebarItem& item, size_t seed)
{
    size_t hash = qHashMulti(seed, static_cast<int>(item.kind()));
    // Hashes the canonical form because equality accepts it: two spellings of "é", composed or
    // with a combining accent, compare equal and must hash alike, or a hash container would hold
    // both.
    if (item.kind() == SidebarItem::Kind::tag)
        hash = qHashMulti(hash, text::canonicalForm(item.tagName()));
    return hash;
}

} // namespace pellora
