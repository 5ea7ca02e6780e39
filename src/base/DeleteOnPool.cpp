#include "base/DeleteOnPool.h"

#include <QObject>
#include <QThread>
#include <QThreadPool>

namespace pellora {

void deleteOnPool(QObject* object)
{
    if (object == nullptr)
        return;
    object->disconnect();
    object->blockSignals(true);
    // Without a thread between the two, the worker that runs the job takes it to itself: an
    // object is deleted on its own thread.
    object->moveToThread(nullptr);
    QThreadPool::globalInstance()->start([object] {
        object->moveToThread(QThread::currentThread());
        delete object;
    });
}

} // namespace pellora
