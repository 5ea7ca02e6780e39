#pragma once

#include "richtext/spelling/SpellChecker.h"

#include <memory>

namespace pellora {

// The first of `languages` ("en_US", "en") that Enchant has a dictionary for, or none when it has
// none of them (spelling is then simply not checked). Make it and use it on one thread.
std::unique_ptr<SpellChecker> makeEnchantSpellChecker(const QStringList& languages);

// The languages to try for a locale ("de_CH"): its own, its language ("de"), then US English.
QStringList preferredSpellingLanguages(const QString& localeName);

} // namespace pellora
