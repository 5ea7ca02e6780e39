// The store side of chunking: a note's stored passages follow its body text.
#include "store/chunking/ChunkingService.h"

#include "store/chunking/ChunkIndexPlan.h"

#include "store/Chunk.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"
#include "store/StoreError.h"

namespace pellora {

QList<ChunkingService::ChunkData> ChunkingService::notePassages(const QString& bodyText)
{
    return chunk(bodyText, noteMaxChunkSize, noteOverlap);
}

std::vector<std::unique_ptr<Chunk>> ChunkingService::makeChunks(Note& note)
{
    return makeChunks(note, notePassages(note.bodyText()));
}

std::vector<std::unique_ptr<Chunk>> ChunkingService::makeChunks(Note& note, const QList<ChunkData>& passages)
{
    std::vector<std::unique_ptr<Chunk>> chunks;
    chunks.reserve(static_cast<size_t>(passages.size()));
    for (const ChunkData& passage : passages) {
        chunks.push_back(std::make_unique<Chunk>(passage.chunkIndex, passage.text, passage.startChar, passage.endChar,
                                                 &note));
    }
    return chunks;
}

void ChunkingService::rechunk(Note& note, ModelContext& context)
{
    replaceTextChunks(note, context, notePassages(note.bodyText()));
}

void ChunkingService::replaceTextChunks(Note& note, ModelContext& context, const QList<ChunkData>& passages)
{
    // Copied first: deleting a chunk takes it out of the note's list.
    std::vector<Record*> textChunks;
    for (Chunk* existing : note.chunks()) {
        if (existing->photoAttachment() == nullptr)
            textChunks.push_back(existing);
    }
    // All at once: a large body has tens of thousands of passages, and the note's list is gone
    // through once rather than once per passage. Their annotations go with them.
    context.deleteRecords(textChunks);
    // Inserting links the chunk into the note's list, after the chunks already there.
    for (auto& fresh : makeChunks(note, passages))
        context.insert(std::move(fresh));
}

std::optional<qsizetype> ChunkingService::rebuildChunkIndex(ModelContext& context, StoreError* error)
{
    return applyChunkIndex(context, *planChunkIndex(chunkIndexInput(context)), error);
}

} // namespace pellora
