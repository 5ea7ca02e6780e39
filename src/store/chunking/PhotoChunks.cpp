/*
 * Cuts a photo's recognised text into passages and swaps them in as the photo's chunk records; the
 * cutting needs only the text, so a caller can do it ahead and hand the passages to the swap.
 */
#include "store/chunking/PhotoChunks.h"

#include "store/Chunk.h"
#include "store/ModelContext.h"
#include "store/PhotoAttachment.h"
#include "store/chunking/ChunkingService.h"

namespace pellora {

QList<ChunkingService::ChunkData> photoPassages(const QString& ocrText)
{
    return ChunkingService::chunk(ocrText, photoMaxChunkSize, photoOverlap);
}

void rebuildPhotoChunks(PhotoAttachment& photo, ModelContext& context)
{
    rebuildPhotoChunks(photo, context, photoPassages(photo.ocrText()));
}

void rebuildPhotoChunks(PhotoAttachment& photo, ModelContext& context, const QList<ChunkingService::ChunkData>& passages)
{
    // Copied first: deleting a chunk takes it out of the photo's list.
    const std::vector<Chunk*> old = photo.chunks();
    context.deleteRecords(std::vector<Record*>(old.begin(), old.end()));
    // An empty list leaves the photo without chunks, since the old ones were deleted above.
    for (const ChunkingService::ChunkData& passage : passages) {
        context.insert(std::make_unique<Chunk>(passage.chunkIndex, passage.text, passage.startChar, passage.endChar,
                                               photo.note(), &photo));
    }
}

} // namespace pellora
