#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pellora {

// How much the app takes from one call on the session bus, where any program of the session may
// call it. A call beyond a bound is refused with the sentence these checks give (sent back as
// DesktopBusNames::errorLimitExceeded), before any work is done.
namespace DesktopBusLimits {
inline constexpr qsizetype searchTerms = 64;        // words of one search
inline constexpr qsizetype searchTextLength = 1000; // characters of one word, or of a text to look for
inline constexpr qsizetype identifiers = 100;       // note ids in one call
inline constexpr qsizetype identifierLength = 100;  // characters of one id
inline constexpr qsizetype noteTitleLength = 1000;  // characters of a title the actions write
inline constexpr qsizetype noteTextLength = 1'000'000; // characters of a text the actions write

std::optional<QString> checkSearchTerms(const QStringList& terms);
std::optional<QString> checkSearchText(const QString& text);
std::optional<QString> checkIdentifiers(const QStringList& identifiers);
std::optional<QString> checkNoteTitle(const QString& title);
std::optional<QString> checkNoteText(const QString& text);
} // namespace DesktopBusLimits

} // namespace pellora
