/*
 * Gathers the entity descriptions and the schema version into one shared, constant object.
 */
#include "store/AppEntities.h"

#include "store/Chunk.h"
#include "store/ChunkAnnotation.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"

namespace pellora {

const StoreEntityDescriptions& appEntities()
{
    // A function-local static is initialised once, even with concurrent first calls, and the
    // returned reference stays valid until program exit.
    static const StoreEntityDescriptions schema {
        SchemaVersion { 1, 0, 0 },
        {
            &Note::entityDescription(),
            &Chunk::entityDescription(),
            &ChunkAnnotation::entityDescription(),
            &PhotoAttachment::entityDescription(),
        },
    };
    return schema;
}

} // namespace pellora
