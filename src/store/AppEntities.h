#pragma once

#include "store/StoreEntityDescriptions.h"

namespace pellora {

// The app's entities, schema version 1.0.0: Note, Chunk, ChunkAnnotation, PhotoAttachment, in that order.
// Built once, on first use.
const StoreEntityDescriptions& appEntities();

} // namespace pellora
