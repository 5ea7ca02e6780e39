#include "store/chunking/ChunkingService.h"

#include "base/CharacterClass.h"
#include "base/GraphemeMap.h"
#include "base/Graphemes.h"
#include "base/IcuRegex.h"
#include "base/Text.h"
#include "store/text/CharacterFastPath.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace pellora {

namespace {

using SentenceInfo = ChunkingService::SentenceInfo;

// A sentence with the character count of its text, which the passage assembly sums.
struct MeasuredSentence {
    SentenceInfo info;
    qint64 length = 0;
};

// Longest text that can still count as a header, exclusive.
constexpr qint64 kHeaderLengthLimit = 100;

// The patterns are fixed, so they are compiled once per process and shared (IcuRegex makes a
// matcher per call, which keeps this safe on any thread).
const IcuRegex& sentenceBoundaryPattern()
{
    static const IcuRegex pattern(QStringLiteral("[.!?]+\\s+|[.!?]+$|\\n+"), IcuRegex::Option::MultiLine);
    return pattern;
}

// The three list markers (bullet "-", "•" or "*"; number "12."; letter "a)") at a line start,
// after optional white space and followed by white space. They share their first and last
// parts, so one alternation finds a match exactly when one of them would, in a single scan.
const IcuRegex& listMarkerPattern()
{
    static const IcuRegex pattern(QStringLiteral("^[\\s]*(?:[-\u2022*]|\\d+\\.|[a-z]\\))[\\s]+"),
                                  IcuRegex::Option::MultiLine);
    return pattern;
}

void requireUsableSize(qint64 maxChunkSize)
{
    // With a limit below one character the segment cutting would never advance.
    if (maxChunkSize < 1)
        throw std::invalid_argument("maxChunkSize must be at least 1");
}

// True when the text has fewer than `limit` characters.
bool hasFewerCharactersThan(const QString& text, qsizetype limit)
{
    if (text.size() < limit)
        return true;
    // Count the characters of a leading run of simple boundaries; only when the run ends too
    // early does the text need the break rules.
    qsizetype characters = 1;
    for (qsizetype i = 1; i < text.size() && characters < limit; ++i) {
        if (!CharacterFastPath::isSimpleBoundary(text[i - 1].unicode(), text[i].unicode()))
            return !Graphemes::utf16Offset(text, limit);
        ++characters;
    }
    return characters < limit;
}

// True when the text holds at least two "|" characters: a bar carrying a mark is another character.
bool hasTwoWholeBars(const QString& text)
{
    int bars = 0;
    for (qsizetype at = text.indexOf(u'|'); at >= 0 && bars < 2; at = text.indexOf(u'|', at + 1)) {
        if (CharacterFastPath::isBoundary(text, at) && CharacterFastPath::isBoundary(text, at + 1))
            ++bars;
    }
    return bars >= 2;
}

// The character boundaries of one text, with look-ups in text order made cheap. Only the
// stretches around characters that need them go through the grapheme break rules.
class CharacterBoundaries {
public:
    explicit CharacterBoundaries(const QString& text)
    {
        const qsizetype n = text.size();
        const char16_t* u = reinterpret_cast<const char16_t*>(text.utf16());
        const auto simpleBoundaryAt = [&](qsizetype q) { return q == n || CharacterFastPath::isSimpleBoundary(u[q - 1], u[q]); };
        m_offsets.reserve(static_cast<size_t>(n) + 1);
        m_offsets.push_back(0);
        qsizetype p = 0;
        while (p < n) {
            if (simpleBoundaryAt(p + 1)) {
                m_offsets.push_back(++p);
                continue;
            }
            qsizetype q = p + 2;
            while (q < n && !simpleBoundaryAt(q))
                ++q;
            q = qMin(q, n);
            // Both ends are boundaries whatever surrounds them, so the stretch can be cut alone.
            const GraphemeMap stretch(text.mid(p, q - p));
            for (qsizetype i = 1; i <= stretch.count(); ++i)
                m_offsets.push_back(p + *stretch.utf16Offset(i));
            p = q;
        }
    }

    qsizetype count() const { return static_cast<qsizetype>(m_offsets.size()) - 1; }

    qsizetype offset(qsizetype index) const { return m_offsets[static_cast<size_t>(index)]; }

    // Index of the character starting at a UTF-16 offset; none inside a character. Look-ups
    // mostly move forwards through the text, so the last answer is tried as a hint first.
    std::optional<qsizetype> index(qsizetype utf16Offset) const
    {
        auto from = m_offsets.begin();
        auto to = m_offsets.end();
        const auto hint = m_offsets.begin() + static_cast<std::ptrdiff_t>(m_hint);
        if (*hint <= utf16Offset) {
            from = hint;
            // In text of simple characters the index advances as far as the offset.
            const auto guess = hint + std::min<std::ptrdiff_t>(utf16Offset - *hint, to - hint - 1);
            if (*guess == utf16Offset)
                from = guess;
        } else {
            to = hint;
        }
        const auto it = std::lower_bound(from, to, utf16Offset);
        if (it == m_offsets.end() || *it != utf16Offset)
            return std::nullopt;
        m_hint = static_cast<size_t>(it - m_offsets.begin());
        return static_cast<qsizetype>(m_hint);
    }

    // Index of the first character starting at or after a UTF-16 offset (count() past the end).
    qsizetype indexAtOrAfter(qsizetype utf16Offset) const
    {
        return std::lower_bound(m_offsets.begin(), m_offsets.end(), utf16Offset) - m_offsets.begin();
    }

private:
    std::vector<qsizetype> m_offsets; // every character start, then the text's length
    mutable size_t m_hint = 0;
};

// Cuts one text into sentences. Works on character indexes throughout; the character boundaries
// are found once for the whole text.
class SentenceSplitter {
public:
    SentenceSplitter(const QString& text, qint64 maxChunkSize)
        : m_text(text)
        , m_maxChunkSize(maxChunkSize)
        , m_characters(text)
    {
    }

    std::vector<MeasuredSentence> split()
    {
        qsizetype cut = 0; // character index; also the running offset
        for (const RegexMatch& match : sentenceBoundaryPattern().findAll(m_text)) {
            const auto start = characterIndex(match.range.start);
            auto end = characterIndex(match.range.end());
            // White space that ends inside a character (a space carrying a combining mark) ends
            // with that character, which is white space as a whole.
            if (start && !end) {
                const qsizetype after = m_characters.indexAtOrAfter(match.range.end());
                if (isWhitespace(after - 1))
                    end = after;
            }
            // A match that starts inside a character (the line feed of a CRLF), or ends inside
            // one that is not white space, has no character position and is skipped.
            if (!start || !end || *end <= cut)
                continue;
            addPiece(cut, *end);
            cut = *end;
        }
        if (cut < characterCount())
            addPiece(cut, characterCount());
        return std::move(m_sentences);
    }

private:
    qsizetype characterCount() const { return m_characters.count(); }

    qsizetype offset(qsizetype index) const { return m_characters.offset(index); }

    bool isWhitespace(qsizetype index) const
    {
        const qsizetype from = offset(index);
        return text::isWhitespaceCharacter(QStringView(m_text).mid(from, offset(index + 1) - from));
    }

    std::optional<qsizetype> characterIndex(qsizetype utf16Offset) const { return m_characters.index(utf16Offset); }

    void addPiece(qsizetype pieceStart, qsizetype pieceEnd)
    {
        bool allWhitespace = true;
        for (qsizetype i = pieceStart; i < pieceEnd && allWhitespace; ++i)
            allWhitespace = isWhitespace(i);
        if (allWhitespace)
            return;

        qsizetype segmentStart = pieceStart;
        while (segmentStart < pieceEnd) {
            qsizetype segmentEnd = pieceEnd;
            if (pieceEnd - segmentStart > m_maxChunkSize) {
                segmentEnd = segmentStart + static_cast<qsizetype>(m_maxChunkSize);
                // End just after the window's last white space, unless that is its first character.
                for (qsizetype i = segmentEnd - 1; i > segmentStart; --i) {
                    if (isWhitespace(i)) {
                        segmentEnd = i + 1;
                        break;
                    }
                }
            }
            addSegment(segmentStart, segmentEnd);
            segmentStart = segmentEnd;
        }
    }

    void addSegment(qsizetype start, qsizetype end)
    {
        // Trimmed by the same rule as text::trimmedWhitespaceAndNewlines, on the boundaries found already.
        qsizetype first = start;
        while (first < end && isWhitespace(first))
            ++first;
        qsizetype last = end;
        while (last > first && isWhitespace(last - 1))
            --last;
        if (first == last)
            return;
        QString trimmed = m_text.mid(offset(first), offset(last) - offset(first));
        const qint64 length = last - first;
        m_sentences.push_back({{std::move(trimmed), start, end}, length});
    }

    const QString& m_text;
    const qint64 m_maxChunkSize;
    const CharacterBoundaries m_characters;
    std::vector<MeasuredSentence> m_sentences;
};

QString joinedText(const std::vector<MeasuredSentence>& sentences, size_t begin, size_t end)
{
    qsizetype size = 0;
    for (size_t i = begin; i < end; ++i)
        size += sentences[i].info.text.size() + 1;
    QString joined;
    joined.reserve(size);
    for (size_t i = begin; i < end; ++i) {
        if (i > begin)
            joined += u' ';
        joined += sentences[i].info.text;
    }
    return joined;
}

ChunkingService::ChunkData chunkFrom(const std::vector<MeasuredSentence>& sentences, size_t begin, size_t end,
                                     qint64 chunkIndex)
{
    ChunkingService::ChunkData data;
    data.text = joinedText(sentences, begin, end);
    data.chunkIndex = chunkIndex;
    data.startChar = sentences[begin].info.startChar;
    data.endChar = sentences[end - 1].info.endChar;
    data.type = ChunkingService::detectType(data.text);
    data.sentenceCount = static_cast<qint64>(end - begin);
    return data;
}

// First index of the trailing sentences of [begin, end) whose lengths fit in `overlap`.
size_t overlapStart(const std::vector<MeasuredSentence>& sentences, size_t begin, size_t end, qint64 overlap)
{
    qint64 taken = 0;
    size_t first = end;
    while (first > begin && taken + sentences[first - 1].length <= overlap) {
        taken += sentences[first - 1].length;
        --first;
    }
    return first;
}

std::vector<MeasuredSentence> measured(const QList<SentenceInfo>& sentences)
{
    std::vector<MeasuredSentence> result;
    result.reserve(static_cast<size_t>(sentences.size()));
    for (const SentenceInfo& sentence : sentences)
        result.push_back({sentence, Graphemes::count(sentence.text)});
    return result;
}

} // namespace

QList<ChunkingService::ChunkData> ChunkingService::chunk(const QString& text, qint64 maxChunkSize, qint64 overlap)
{
    requireUsableSize(maxChunkSize);
    if (text.isEmpty())
        return {};
    const std::vector<MeasuredSentence> sentences = SentenceSplitter(text, maxChunkSize).split();
    if (sentences.empty())
        return {ChunkData{text, 0, 0, Graphemes::count(text), detectType(text), 1}};

    // The current passage is the sentence range [begin, end): a run of the list, since carried
    // sentences are the tail of the previous passage.
    QList<ChunkData> passages;
    size_t begin = 0;
    size_t end = 0;
    qint64 length = 0;
    qint64 added = 0;
    for (size_t i = 0; i < sentences.size(); ++i) {
        const qint64 sentenceLength = sentences[i].length;
        if (added > 0 && length + sentenceLength > maxChunkSize) {
            passages.append(chunkFrom(sentences, begin, end, passages.size()));
            begin = overlapStart(sentences, begin, end, overlap);
            length = 0;
            for (size_t k = begin; k < end; ++k)
                length += sentences[k].length;
            added = 0;
        }
        if (length + sentenceLength > maxChunkSize) {
            // The carried sentences and this one do not fit together: drop the carried ones.
            begin = end;
            length = 0;
        }
        // Sentences are walked in order, so the range always ends just before this one.
        end = i + 1;
        length += sentenceLength;
        ++added;
    }
    if (added > 0)
        passages.append(chunkFrom(sentences, begin, end, passages.size()));
    return passages;
}

QList<ChunkingService::SentenceInfo> ChunkingService::splitSentences(const QString& text, qint64 maxChunkSize)
{
    requireUsableSize(maxChunkSize);
    QList<SentenceInfo> result;
    if (text.isEmpty())
        return result;
    std::vector<MeasuredSentence> sentences = SentenceSplitter(text, maxChunkSize).split();
    result.reserve(static_cast<qsizetype>(sentences.size()));
    for (auto& sentence : sentences)
        result.append(std::move(sentence.info));
    return result;
}

ChunkingService::ChunkType ChunkingService::detectType(const QString& text)
{
    if (hasTwoWholeBars(text))
        return ChunkType::table;
    if (listMarkerPattern().hasMatch(text))
        return ChunkType::list;
    if (hasFewerCharactersThan(text, kHeaderLengthLimit)) {
        const bool endsWithColon = text.endsWith(u':') && Graphemes::isBoundary(text, text.size() - 1);
        if (endsWithColon || text::compareCanonical(text, text::uppercased(text)) == 0)
            return ChunkType::header;
    }
    return ChunkType::paragraph;
}

ChunkingService::ChunkData ChunkingService::makeChunkData(const QList<SentenceInfo>& sentences, qint64 chunkIndex)
{
    if (sentences.isEmpty())
        return ChunkData{QString(), chunkIndex, 0, 0, detectType(QString()), 0};
    const auto list = measured(sentences);
    return chunkFrom(list, 0, list.size(), chunkIndex);
}

QList<ChunkingService::SentenceInfo> ChunkingService::overlapSentences(const QList<SentenceInfo>& sentences,
                                                                      qint64 overlap)
{
    const auto list = measured(sentences);
    return sentences.mid(static_cast<qsizetype>(overlapStart(list, 0, list.size(), overlap)));
}

QString ChunkingService::rawValue(ChunkType type)
{
    switch (type) {
    case ChunkType::paragraph:
        return QStringLiteral("paragraph");
    case ChunkType::table:
        return QStringLiteral("table");
    case ChunkType::list:
        return QStringLiteral("list");
    case ChunkType::header:
        return QStringLiteral("header");
    }
    return QStringLiteral("paragraph");
}

std::optional<ChunkingService::ChunkType> ChunkingService::chunkTypeFromRawValue(const QString& raw)
{
    for (ChunkType type : {ChunkType::paragraph, ChunkType::table, ChunkType::list, ChunkType::header}) {
        if (rawValue(type) == raw)
            return type;
    }
    return std::nullopt;
}

} // namespace pellora
