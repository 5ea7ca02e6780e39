#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>

namespace pellora {

// Runs `callback` with the finished future (cancelled or failed ones too) on the receiver's
// thread, always from its event loop, never inside this call even for a future that is already
// finished. Nothing runs once the receiver is gone: the watcher is the receiver's child and goes
// with it. (QFuture::then(receiver, ...) is not safe for this: it asserts that the receiver is
// still alive when the work ends.)
template <typename T, typename Callback>
void whenFinished(QObject* receiver, const QFuture<T>& future, Callback callback)
{
    auto* watcher = new QFutureWatcher<T>(receiver);
    QObject::connect(watcher, &QFutureWatcherBase::finished, receiver,
                     [watcher, callback = std::move(callback)]() mutable {
                         watcher->deleteLater();
                         callback(watcher->future());
                     });
    watcher->setFuture(future);
}

} // namespace pellora
