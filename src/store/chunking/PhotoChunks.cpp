#include "store/chunking/PhotoChunks.h"

#include "store/Chunk.h"
#include "store/ModelContext.h"
#include "store/PhotoAttachment.h"
#include "store/chunking/ChunkingService.h"

namespace pellora {

void rebuildPhotoChunks(PhotoAttachment& photo, ModelContext& context)
{
    // Copied first: deleting a chunk takes it out of the photo's list.
    const std::vector<Chunk*> old = photo.chunks();
    for (Chunk* chunk : old)
        context.deleteRecord(chunk);
    const QList<ChunkingService::ChunkData> passages =
        ChunkingService::chunk(photo.ocrText(), photoMaxChunkSize, photoOverlap);
    for (const ChunkingService::ChunkData& passage : passages) {
        context.insert(std::make_unique<Chunk>(passage.chunkIndex, passage.text, passage.startChar, passage.endChar,
                                               photo.note(), &photo));
    }
}

} // namespace pellora
