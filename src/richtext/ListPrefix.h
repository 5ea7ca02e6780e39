#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace pellora {

// What kind of list item a line is, by the marker it begins with.
struct ListLineKind {
    enum class Kind { bullet, numbered, checkbox };
    Kind kind = Kind::bullet;
    qint64 number = 0; // the item's number, for numbered lines

    static ListLineKind bullet() { return {Kind::bullet, 0}; }
    static ListLineKind numbered(qint64 n) { return {Kind::numbered, n}; }
    static ListLineKind checkbox() { return {Kind::checkbox, 0}; }
    friend bool operator==(const ListLineKind&, const ListLineKind&) = default;
};

struct ListPrefix {
    ListLineKind kind;
    int markerLength = 0; // UTF-16 units
    friend bool operator==(const ListPrefix&, const ListPrefix&) = default;
};

// "• ", "☐ "/"☑ " or digits and ". " at the very start of the line (newlines at either end of
// the line are ignored). A number that does not fit a signed 64-bit integer gives nothing.
std::optional<ListPrefix> parseListPrefix(QStringView line);

// The number for a new numbered item in the paragraph holding location: the previous
// paragraph's number + 1 when it is a numbered item, otherwise 1.
qint64 nextListNumber(const QString& text, int location);

} // namespace pellora
