#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace pellora {

class Chunk;
class ModelContext;
class Note;
struct StoreError;

// Cuts a text into overlapping passages of whole sentences, so retrieval can score passages of a
// useful size instead of whole notes. Pure and stateless: every operation works on its arguments
// only. Every length and offset counts user-perceived characters (grapheme clusters) from the
// start of the text given to chunk().
class ChunkingService {
public:
    enum class ChunkType { paragraph, table, list, header };

    // One sentence, or one piece of an over-long sentence.
    struct SentenceInfo {
        QString text;       // trimmed of white space and line breaks; never empty
        qint64 startChar = 0; // first character of the untrimmed piece
        qint64 endChar = 0;   // just past the untrimmed piece's last character

        friend bool operator==(const SentenceInfo&, const SentenceInfo&) = default;
    };

    // One passage.
    struct ChunkData {
        QString text;
        qint64 chunkIndex = 0;
        qint64 startChar = 0;
        qint64 endChar = 0;
        ChunkType type = ChunkType::paragraph;
        qint64 sentenceCount = 0;

        friend bool operator==(const ChunkData&, const ChunkData&) = default;
    };

    ChunkingService() = delete;

    // The passages of `text`, in order. `maxChunkSize` is the inclusive limit of a passage's
    // sentence text and must be at least 1 (std::invalid_argument otherwise: a smaller limit
    // could never cut a segment). `overlap` bounds the sentences carried into the next passage.
    static QList<ChunkData> chunk(const QString& text, qint64 maxChunkSize, qint64 overlap);

    // The sentences of `text`, none longer than `maxChunkSize` (at least 1, as for chunk()).
    static QList<SentenceInfo> splitSentences(const QString& text, qint64 maxChunkSize);

    static ChunkType detectType(const QString& text);

    static ChunkData makeChunkData(const QList<SentenceInfo>& sentences, qint64 chunkIndex);

    // The trailing sentences whose summed length fits in `overlap`, in their order.
    static QList<SentenceInfo> overlapSentences(const QList<SentenceInfo>& sentences, qint64 overlap);

    // ---- keeping a note's stored passages in step with its text ----

    // The sizes a note's body text is cut with.
    static constexpr qint64 noteMaxChunkSize = 1000;
    static constexpr qint64 noteOverlap = 200;

    // The passages a note's body text is cut into (pure: any thread).
    static QList<ChunkData> notePassages(const QString& bodyText);
    // New chunk records for the passages of the note's body text, pointing at the note but not
    // yet in any context. Only the body text is chunked.
    static std::vector<std::unique_ptr<Chunk>> makeChunks(Note& note);
    // The same for passages cut beforehand (notePassages of the note's current body text).
    static std::vector<std::unique_ptr<Chunk>> makeChunks(Note& note, const QList<ChunkData>& passages);

    // Replaces the note's text chunks in `context` by fresh ones from its current body text; its
    // photo chunks stay as they are. Neither saves nor touches updatedAt: that is the caller's.
    static void rechunk(Note& note, ModelContext& context);
    // The same with passages cut beforehand from the note's current body text.
    static void replaceTextChunks(Note& note, ModelContext& context, const QList<ChunkData>& passages);

    // Deletes the chunks that belong to no note and no photo, re-chunks every note (those in
    // Deleted Notes too) and saves. Gives the number of such leftover chunks deleted, or none
    // with `error` set when the save fails. A failed save keeps every pending change, the notes'
    // edits and the new chunks alike, for the context's next save; a note's old chunks leave the
    // file only in the save that writes its new ones.
    static std::optional<qsizetype> rebuildChunkIndex(ModelContext& context, StoreError* error = nullptr);

    static QString rawValue(ChunkType type);
    static std::optional<ChunkType> chunkTypeFromRawValue(const QString& raw);
};

} // namespace pellora
