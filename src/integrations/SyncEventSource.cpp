/*
 * Holds one event source for the process, built on first use.
 */
#include "integrations/SyncEventSource.h"

namespace pellora {

SyncEventSource& SyncEventSource::shared()
{
    static SyncEventSource source;
    return source;
}

} // namespace pellora
