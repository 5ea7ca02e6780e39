#pragma once

#include <QThreadPool>

#include <utility>

class QObject;

namespace pellora {

// Deletes `object`, with its children, on the shared thread pool instead of this thread: for an
// object whose freeing grows with what it holds (a large note's document) and that nothing on
// this thread uses or points into any more. Called on the object's own thread, for an object
// without parent and without anything of this thread's in it (no timer, no pixmap); nothing here
// hears of its end (its connections go first).
void deleteOnPool(QObject* object);

// Lets go of `value` on the shared thread pool: the last owner of a large text, body or buffer
// frees it there, so its pages are given back off this thread. What is left here is moved from.
template <typename T>
void releaseOnPool(T&& value)
{
    QThreadPool::globalInstance()->start([released = std::forward<T>(value)] {});
}

} // namespace pellora
