#include "base/FreeHeapPages.h"

#include <QThreadPool>

#include <malloc.h>

namespace pellora {

void releaseFreeHeapPages()
{
    // It walks every heap under its lock: not on the GUI thread, which would wait for it.
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
}

void mergeSmallFreesAtOnce()
{
    // No fast bins: the per-thread caches still take the churn of small blocks.
    mallopt(M_MXFAST, 0);
}

} // namespace pellora
