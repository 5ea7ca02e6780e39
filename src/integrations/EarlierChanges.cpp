/*
 * Saves only when something is pending; with nothing pending it succeeds without calling save() or
 * writing `message`, which may be null.
 */
#include "integrations/EarlierChanges.h"

#include "store/ModelContext.h"
#include "store/StoreError.h"

namespace pellora {

bool saveEarlierChanges(ModelContext& context, QString* message)
{
    if (!context.hasChanges())
        return true;
    StoreError error;
    if (context.save(&error))
        return true;
    if (message != nullptr)
        *message = error.message;
    return false;
}

} // namespace pellora
