#include "chat/ChatAnswerStream.h"

namespace pellora {

std::shared_ptr<ChatAnswerStream> ChatAnswerStream::make()
{
    // The last owner may be the generating thread: the object then goes on its own thread's
    // event loop, after every piece already posted to it.
    return std::shared_ptr<ChatAnswerStream>(new ChatAnswerStream, [](ChatAnswerStream* stream) {
        stream->deleteLater();
    });
}

void ChatAnswerStream::yield(const QString& piece)
{
    std::lock_guard lock(m_writerMutex);
    if (m_writerFinished)
        return;
    // Posted under the lock, so pieces keep their order against finish() from another thread.
    QMetaObject::invokeMethod(this, [this, piece] { emit pieceArrived(piece); }, Qt::QueuedConnection);
}

void ChatAnswerStream::finish()
{
    std::lock_guard lock(m_writerMutex);
    if (m_writerFinished)
        return;
    m_writerFinished = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_delivered = true;
            emit finished();
        },
        Qt::QueuedConnection);
}

} // namespace pellora
