#pragma once

#include <QString>
#include <QStringView>

namespace pellora {

// The text conventions of keyword retrieval. Texts are compared in their "retrieval form":
// lower-cased without locale tailoring and in canonical (NFC) form, so canonically equivalent
// spellings are one text. Substring and prefix tests match whole characters only.
class RetrievalText {
public:
    RetrievalText() = delete;

    static QString form(QStringView text);

    // Both in retrieval form. True when `needle` occurs in `haystack` starting and ending on
    // character boundaries.
    static bool contains(QStringView haystack, QStringView needle);
    // As contains(form(text), needle), `needle` in retrieval form. For a needle in ASCII the text
    // is searched as it stands, ignoring the case of its letters, without forming a lower-cased
    // copy: the note list's search runs this over every note on each keystroke.
    static bool formContains(QStringView text, QStringView needle);
    // Both in retrieval form. True when `text` starts with the characters of `prefix`.
    static bool hasPrefix(QStringView text, QStringView prefix);

    static qsizetype characterCount(QStringView text);
};

} // namespace pellora
