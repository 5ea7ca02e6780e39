#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>

namespace pellora {

// The entry selected in a main window's sidebar: one of the library views, one tag, the AI
// chat or the deleted notes. Kept across restarts as its stored string under "sidebarSelection".
class SidebarItem {
public:
    // In declaration order; the position is part of the hash.
    enum class Kind { allNotes, stickyNotes, meetingMinutes, pinned, starred, tag, chat, deletedNotes };

    constexpr SidebarItem() = default;
    static SidebarItem allNotes() { return SidebarItem(Kind::allNotes); }
    static SidebarItem stickyNotes() { return SidebarItem(Kind::stickyNotes); }
    static SidebarItem meetingMinutes() { return SidebarItem(Kind::meetingMinutes); }
    static SidebarItem pinned() { return SidebarItem(Kind::pinned); }
    static SidebarItem starred() { return SidebarItem(Kind::starred); }
    static SidebarItem tag(const QString& name) { return SidebarItem(Kind::tag, name); }
    static SidebarItem chat() { return SidebarItem(Kind::chat); }
    static SidebarItem deletedNotes() { return SidebarItem(Kind::deletedNotes); }

    // Never fails: "tag:" and a name (possibly empty) is that tag, a fixed item's string is that
    // item, anything else is All Notes.
    static SidebarItem fromStoredValue(const QString& storedValue);

    // The five library items, in menu and sidebar order.
    static const std::array<SidebarItem, 5>& libraryItems();

    Kind kind() const { return m_kind; }
    // The tag's name as given; empty for the other kinds.
    const QString& tagName() const { return m_tagName; }

    // The case name, or "tag:" followed by the name unchanged.
    QString storedValue() const;
    // What the sidebar and the menus show: "All Notes", ..., the tag's name, "AI Chat".
    QString label() const;
    // The item's symbol by its design name ("note.text", "tag"); symbolIcon() draws it.
    QString symbol() const;

    // Tags compare their names case-sensitively, canonically equivalent spellings as equal.
    friend bool operator==(const SidebarItem& a, const SidebarItem& b);

private:
    explicit SidebarItem(Kind kind, QString tagName = {})
        : m_kind(kind)
        , m_tagName(std::move(tagName))
    {
    }

    Kind m_kind = Kind::allNotes;
    QString m_tagName;
};

size_t qHash(const SidebarItem& item, size_t seed = 0);

} // namespace pellora
