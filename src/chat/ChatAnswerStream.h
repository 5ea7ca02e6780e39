#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>

namespace pellora {

// The text pieces of one streamed answer, handed from the thread that generates them to the
// thread the stream lives on (the GUI thread). Buffering is unbounded, so the generator never
// waits for the reader. Pieces and the end arrive through the stream's event loop, never from
// inside yield() or finish(), so a reader may connect right after the stream was made.
class ChatAnswerStream : public QObject {
    Q_OBJECT

public:
    // Made on the thread that reads it; share with `make` so that the writer can keep it alive.
    static std::shared_ptr<ChatAnswerStream> make();

    // ---- Writer, any thread ----
    // Pieces after finish() are dropped.
    void yield(const QString& piece);
    // Ends the stream; harmless when called again.
    void finish();

    // ---- Reader ----
    // True once `finished` has been delivered.
    bool isFinished() const { return m_delivered; }

signals:
    void pieceArrived(const QString& piece);
    void finished();

private:
    ChatAnswerStream() = default;

    std::mutex m_writerMutex;
    bool m_writerFinished = false; // guarded by m_writerMutex
    bool m_delivered = false;      // reader thread only
};

} // namespace pellora
