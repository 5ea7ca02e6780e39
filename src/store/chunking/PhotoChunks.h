#pragma once

#include "store/chunking/ChunkingService.h"

#include <QList>
#include <QString>

namespace pellora {

class ModelContext;
class PhotoAttachment;

// Passage sizes for a photo's recognised text: shorter than a note's, since OCR text has little
// sentence structure to cut at.
inline constexpr long long photoMaxChunkSize = 500;
inline constexpr long long photoOverlap = 100;

// The passages a photo's recognised text is cut into (pure: any thread).
QList<ChunkingService::ChunkData> photoPassages(const QString& ocrText);

// Replaces the photo's chunks in `context` by fresh ones cut from its recognised text, each
// linked to the photo and to the photo's note. Does not save.
void rebuildPhotoChunks(PhotoAttachment& photo, ModelContext& context);
// The same with passages cut beforehand (photoPassages of the photo's current text).
void rebuildPhotoChunks(PhotoAttachment& photo, ModelContext& context, const QList<ChunkingService::ChunkData>& passages);

} // namespace pellora
