#pragma once

#include "richtext/document/AttributedText.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace pellora {

// An attachment file named in the written RTF, for the RTFD folder that carries it.
struct RtfAttachmentFile {
    QString fileName; // unique within one document, safe as an RTF word and a folder entry
    QByteArray contents;
};

struct RtfWriteResult {
    QByteArray rtf;
    std::vector<RtfAttachmentFile> attachments;
};

// Writes RTF in the dialect the macOS text system writes and reads: Cocoa header, font and
// colour tables (font names outside ASCII as \uN), \f \fs \b \i \ul \strike \up \dn, \super and \sub
// (each raised or lowered run in a group of its own), \pard with \tx (and \tqc \tqr \tqdec;
// the text system's twelve stops for a paragraph with none), \li \fi \q? \sb \sa, and line spacing
// as \sl with \slmult, beside it \slminimum \slmaximum \slleading for what \sl cannot say,
// backslash-newline for every paragraph end (CR LF, CR, U+2029 and U+0085 too, each preceded by an
// ignorable {\*\pelloraparend} naming its character, which readRtf gives back), \uN with \uc0,
// hyperlink fields, text lists and \NeXTGraphic attachments. Runs in complex scripts (Arabic,
// Hebrew, Indic, Thai, ...), and digits, spaces and punctuation that other readers lay out with
// them (ComplexScriptRuns), also get \rtlch\ab\ai\afs\ltrch, the weight, slant and size other
// readers take for such text. A run without a font (an image, text read from HTML without one)
// is written in the body's font: the regular font most of its text has. Checkbox identities are
// not written. Fails (nothing) when the
// result would exceed what the reader accepts, so nothing is ever stored that cannot be read back.
std::optional<RtfWriteResult> writeRtf(const AttributedText& text);

} // namespace pellora
