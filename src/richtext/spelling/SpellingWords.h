#pragma once

#include "base/TextRange.h"

#include <QStringView>

#include <vector>

namespace pellora {

// The words of one paragraph that spelling looks at, in order. A word may hold an apostrophe
// ("don't", "O’Brien"); words with digits, words in capitals only ("NASA"), and the parts of web
// and mail addresses and paths are left alone.
std::vector<TextRange> spellingWordsIn(QStringView paragraph);

} // namespace pellora
