#pragma once

#include <QByteArray>
#include <QString>

namespace pellora {

class RetrievalVocabulary;

// A text in retrieval form kept as the run of its words and of the separators between them, each
// by its number in the vocabulary, a byte or two apiece: a few hundred bytes for a passage that
// takes a thousand as text. Scoring reads the words in order; the rare substring test (the whole
// question as a phrase, a synonym of several words) puts the text back together first.
class PackedForm {
public:
    PackedForm() = default;
    // `form` in retrieval form; its new words and separators join `vocabulary`.
    PackedForm(const QString& form, RetrievalVocabulary& vocabulary);

    // Calls `visit(wordId)` for each word, in order, repeats included.
    template <class Visit>
    void forEachWord(Visit visit) const
    {
        const char* at = m_bytes.constData();
        const char* end = at + m_bytes.size();
        if (at == end)
            return;
        readNumber(at); // the separator before the first word
        while (at != end) {
            const quint32 word = readNumber(at);
            visit(static_cast<int>(word >> 1));
            if (word & 1)
                readNumber(at); // a separator other than one space
        }
    }

    // The form as it was given, from the vocabulary it was packed with (or a later version).
    QString text(const RetrievalVocabulary& vocabulary) const;

    const char* data() const { return m_bytes.constData(); }
    qsizetype approximateBytes() const { return m_bytes.capacity(); }

private:
    static quint32 readNumber(const char*& at)
    {
        quint32 value = 0;
        for (int shift = 0;; shift += 7) {
            const auto byte = static_cast<quint8>(*at++);
            value |= quint32(byte & 0x7f) << shift;
            if ((byte & 0x80) == 0)
                return value;
        }
    }

    // The separator before the first word, then per word its number times two, plus one when
    // the separator after it is not a single space, followed by that separator's number; each
    // number in seven-bit groups, lowest first, the high bit set on all but the last.
    QByteArray m_bytes;
};

} // namespace pellora
