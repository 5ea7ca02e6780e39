#pragma once

#include "store/StoreSchema.h"

namespace pellora {

// The store schema, version 1.0.0: Note, Chunk, ChunkAnnotation, PhotoAttachment, in that order.
// Built once, on first use.
const StoreSchema& appSchema();

} // namespace pellora
