#pragma once

#include "base/Graphemes.h"

#include <QStringView>

namespace pellora {

// Character (grapheme cluster) questions answered without the break rules where the code units
// alone settle them, and by base's Graphemes otherwise. Two code units below U+0300 (Latin
// letters, digits, punctuation, controls) always have a character boundary between them, except
// CR followed by LF: none of them is a combining mark, joiner, prepended mark, Hangul jamo,
// regional indicator or surrogate. Ordinary text thus never pays for the break rules.
class CharacterFastPath {
public:
    CharacterFastPath() = delete;

    static bool isSimpleBoundary(char16_t before, char16_t after)
    {
        return before < 0x300 && after < 0x300 && !(before == u'\r' && after == u'\n');
    }

    // True when a character boundary lies at UTF-16 offset `offset` of `text`.
    static bool isBoundary(QStringView text, qsizetype offset)
    {
        if (offset <= 0 || offset >= text.size())
            return offset == 0 || offset == text.size();
        if (isSimpleBoundary(text[offset - 1].unicode(), text[offset].unicode()))
            return true;
        return Graphemes::isBoundary(text, offset);
    }

    // The number of characters of `text`.
    static qsizetype count(QStringView text)
    {
        qsizetype pairs = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const char16_t unit = text[i].unicode();
            if (unit >= 0x300)
                return Graphemes::count(text);
            if (unit == u'\n' && i > 0 && text[i - 1].unicode() == u'\r')
                ++pairs;
        }
        return text.size() - pairs;
    }
};

} // namespace pellora
