#include "store/chunking/ChunkingService.h"

#include "base/CharacterClass.h"
#include "base/GraphemeMap.h"
#include "base/Graphemes.h"
#include "base/IcuRegex.h"
#include "base/Text.h"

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

const std::vector<IcuRegex>& listMarkerPatterns()
{
    static const std::vector<IcuRegex> patterns = {
        IcuRegex(QStringLiteral("^[\\s]*[-\u2022*][\\s]+"), IcuRegex::Option::MultiLine), // bullet
        IcuRegex(QStringLiteral("^[\\s]*\\d+\\.[\\s]+"), IcuRegex::Option::MultiLine),     // number
        IcuRegex(QStringLiteral("^[\\s]*[a-z]\\)[\\s]+"), IcuRegex::Option::MultiLine),    // letter
    };
    return patterns;
}

void requireUsableSize(qint64 maxChunkSize)
{
    // With a limit below one character the segment cutting would never advance.
    if (maxChunkSize < 1)
        throw std::invalid_argument("maxChunkSize must be at least 1");
}

// Cuts one text into sentences. Works on character indexes throughout; the character boundaries
// and white-space flags are found once for the whole text.
class SentenceSplitter {
public:
    SentenceSplitter(const QString& text, qint64 maxChunkSize)
        : m_text(text)
        , m_maxChunkSize(maxChunkSize)
    {
        const GraphemeMap map(text);
        const qsizetype count = map.count();
        m_boundaries.reserve(static_cast<size_t>(count) + 1);
        m_whitespace.reserve(static_cast<size_t>(count));
        for (qsizetype i = 0; i <= count; ++i)
            m_boundaries.push_back(*map.utf16Offset(i));
        // A character is white space when its first code point is (line breaks included).
        for (qsizetype i = 0; i < count; ++i)
            m_whitespace.push_back(text::isWhitespace(text::codePointAt(text, m_boundaries[static_cast<size_t>(i)])));
    }

    std::vector<MeasuredSentence> split()
    {
        qsizetype cut = 0; // character index; also the running offset
        for (const RegexMatch& match : sentenceBoundaryPattern().findAll(m_text)) {
            const auto start = characterIndex(match.range.start);
            const auto end = characterIndex(match.range.end());
            // A match that starts or ends inside a character (the line feed of a CRLF) has no
            // character position and is skipped.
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
    qsizetype characterCount() const { return static_cast<qsizetype>(m_whitespace.size()); }

    qsizetype offset(qsizetype index) const { return m_boundaries[static_cast<size_t>(index)]; }

    bool isWhitespace(qsizetype index) const { return m_whitespace[static_cast<size_t>(index)]; }

    std::optional<qsizetype> characterIndex(qsizetype utf16Offset) const
    {
        const auto it = std::lower_bound(m_boundaries.begin(), m_boundaries.end(), utf16Offset);
        if (it == m_boundaries.end() || *it != utf16Offset)
            return std::nullopt;
        return static_cast<qsizetype>(it - m_boundaries.begin());
    }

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
        const qsizetype from = offset(start);
        const QStringView segment = QStringView(m_text).mid(from, offset(end) - from);
        QString trimmed = text::trimmedWhitespaceAndNewlines(segment);
        if (trimmed.isEmpty())
            return;
        // Where the trimmed text lies, to count its characters from the boundaries found already.
        qsizetype lead = 0;
        while (text::isWhitespace(text::codePointAt(segment, lead)))
            lead += QChar::requiresSurrogates(text::codePointAt(segment, lead)) ? 2 : 1;
        const auto first = characterIndex(from + lead);
        const auto last = characterIndex(from + lead + trimmed.size());
        // Trimming works on code points, so it can stop inside a character (a space carrying a
        // combining mark); count such a text on its own.
        const qint64 length = first && last ? *last - *first : Graphemes::count(trimmed);
        m_sentences.push_back({{std::move(trimmed), start, end}, length});
    }

    const QString& m_text;
    const qint64 m_maxChunkSize;
    std::vector<qsizetype> m_boundaries; // UTF-16 offset of every character start, then the length
    std::vector<bool> m_whitespace;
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
    if (text.count(u'|') >= 2)
        return ChunkType::table;
    for (const IcuRegex& pattern : listMarkerPatterns()) {
        if (pattern.hasMatch(text))
            return ChunkType::list;
    }
    // Fewer than 100 characters: the 100th character must not exist. Only the first hundred
    // are walked, so long passages cost nothing here.
    const bool isShort = text.size() < kHeaderLengthLimit || !Graphemes::utf16Offset(text, kHeaderLengthLimit);
    if (isShort) {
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
