#pragma once

#include <QString>
#include <QStringList>

namespace pellora {

// At most this many existing tags are offered while a tag is typed.
inline constexpr qsizetype maxTagSuggestions = 5;

// The existing tags offered for the text of a tag field: those whose lower-case form contains
// the lower-cased text (blanks in it count), leaving out the ones the note already has (spelled
// exactly so); tags that begin with the text first, each group in canonical string order
// (case-sensitive); at most five. Nothing for an empty field.
QStringList tagSuggestions(const QString& newTag, const QStringList& existingTags, const QStringList& tags);

// A typed tag as it is stored: spaces and tabs trimmed from both ends, lower case. Empty when
// nothing is left.
QString typedTag(const QString& newTag);

} // namespace pellora
