/*
 * Packs a text into vocabulary numbers and puts it back together. The constructor walks the words
 * and the gaps between them, and text() reads the numbers in the same order, so both sides must
 * agree on the layout. A single space between words is implied by a clear low bit and costs no
 * bytes.
 */
#include "store/retrieval/PackedForm.h"

#include "base/Text.h"
#include "store/retrieval/RetrievalVocabulary.h"

namespace pellora {

namespace {

// Example: 300 becomes the bytes 0xAC 0x02, its low seven bits (44) with the high bit set, then 2.
void appendNumber(QByteArray& bytes, quint32 value)
{
    while (value >= 0x80) {
        bytes.append(static_cast<char>((value & 0x7f) | 0x80));
        value >>= 7;
    }
    bytes.append(static_cast<char>(value));
}

} // namespace

PackedForm::PackedForm(const QString& form, RetrievalVocabulary& vocabulary)
{
    // The same words as splitWords: what lies between them is kept as separators.
    const std::vector<TextRange> words = text::wordRanges(form);
    const int space = vocabulary.addSeparator(QStringLiteral(" "));
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(words.size() * 3 + 2));
    qsizetype at = 0;
    // Where the latest word's number starts. The lowest group comes first, so the flag bit is in
    // this byte however long the number is.
    qsizetype lastWordAt = 0;
    // One round more than there are words, for the text after the last one. In "red fox" that gap
    // is empty, not a space, so "fox" gets its flag and a separator number.
    for (size_t i = 0; i <= words.size(); ++i) {
        const qsizetype next = i < words.size() ? words[i].start : form.size();
        const int separator = vocabulary.addSeparator(form.mid(at, next - at));
        if (i == 0)
            appendNumber(bytes, static_cast<quint32>(separator));
        else if (separator != space) {
            // The word before it was written with its low bit clear: set it.
            bytes[lastWordAt] = static_cast<char>(bytes[lastWordAt] | 1);
            appendNumber(bytes, static_cast<quint32>(separator));
        }
        if (i == words.size())
            break;
        lastWordAt = bytes.size();
        // The shift frees the low bit for the flag: word 5 is written as 10, and becomes 11 when a
        // separator number follows.
        appendNumber(bytes, static_cast<quint32>(vocabulary.add(form.mid(words[i].start, words[i].length))) << 1);
        at = words[i].end();
    }
    bytes.squeeze();
    m_bytes = std::move(bytes);
}

QString PackedForm::text(const RetrievalVocabulary& vocabulary) const
{
    QString form;
    const char* at = m_bytes.constData();
    const char* end = at + m_bytes.size();
    // Only a default-made object has no bytes; packing an empty form still writes one separator
    // number.
    if (at == end)
        return form;
    form += vocabulary.separator(static_cast<int>(readNumber(at)));
    while (at != end) {
        const quint32 word = readNumber(at);
        form += vocabulary.word(static_cast<int>(word >> 1)).text;
        form += (word & 1) ? vocabulary.separator(static_cast<int>(readNumber(at))) : QStringLiteral(" ");
    }
    return form;
}

} // namespace pellora
