/*
 * Checks the arguments of a bus call against fixed bounds and returns either nothing or a sentence
 * for the caller. The bounds are inclusive, and sizes are UTF-16 units, so a character outside the
 * basic plane counts as two.
 */
#include "integrations/DesktopBusLimits.h"

#include <QLocale>

#include <algorithm>

namespace pellora::DesktopBusLimits {
namespace {

// The English locale groups digits whatever the user's locale is: 1000000 reads as 1,000,000.
QString count(qsizetype value) { return QLocale(QLocale::English).toString(qlonglong(value)); }

} // namespace

std::optional<QString> checkSearchText(const QString& text)
{
    if (text.size() > searchTextLength)
        return QStringLiteral("A search can look for at most %1 characters at a time.").arg(count(searchTextLength));
    return std::nullopt;
}

std::optional<QString> checkSearchTerms(const QStringList& terms)
{
    if (terms.size() > searchTerms)
        return QStringLiteral("A search can have at most %1 words.").arg(count(searchTerms));
    // The number of words is checked first, so this loop runs at most 64 times; the first word
    // that is too long decides the answer.
    for (const QString& term : terms)
        if (auto refusal = checkSearchText(term))
            return refusal;
    return std::nullopt;
}

std::optional<QString> checkIdentifiers(const QStringList& ids)
{
    // One sentence covers both bounds, so a list of 101 ids and a single id of 101 characters get
    // the same refusal.
    const bool tooLong = std::any_of(ids.begin(), ids.end(), [](const QString& id) { return id.size() > identifierLength; });
    if (ids.size() > identifiers || tooLong)
        return QStringLiteral("A call can name at most %1 notes, each by an id of at most %2 characters.")
            .arg(count(identifiers), count(identifierLength));
    return std::nullopt;
}

std::optional<QString> checkNoteTitle(const QString& title)
{
    if (title.size() > noteTitleLength)
        return QStringLiteral("A note's title can be at most %1 characters long.").arg(count(noteTitleLength));
    return std::nullopt;
}

std::optional<QString> checkNoteText(const QString& text)
{
    if (text.size() > noteTextLength)
        return QStringLiteral("A note's text can be at most %1 characters long.").arg(count(noteTextLength));
    return std::nullopt;
}

} // namespace pellora::DesktopBusLimits
