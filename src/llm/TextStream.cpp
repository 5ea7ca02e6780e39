/*
 * Passes text pieces from a writing thread to a reading one through a queue that both ends own
 * jointly. The writer appends and wakes the reader only if it has announced that it is waiting;
 * the reader takes pieces singly or in batches. Finishing lets the reader drain what is left and
 * then see the end, while a departing reader empties the queue and turns further pieces away. An
 * end that has been moved from holds no state and acts as finished.
 */
#include "llm/TextStream.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace pellora {

// Shared by the reading and the writing end, which live on different threads. `mutex` guards every
// other member; `changed` is signalled when a piece arrives while the reader waits for one, and
// whenever the stream finishes.
struct TextStream::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QString> pieces;
    bool finished = false;
    bool readerGone = false;
    bool readerWaiting = false;
};

std::pair<TextStream, TextStreamWriter> makeTextStream()
{
    auto state = std::make_shared<TextStream::State>();
    return {TextStream(state), TextStreamWriter(state)};
}

TextStream& TextStream::operator=(TextStream&& other) noexcept
{
    if (this != &other) {
        // The old stream is given up first, so that its writer stops filling a queue nobody reads.
        detach();
        m_state = std::move(other.m_state);
        m_lastBatch = other.m_lastBatch;
    }
    return *this;
}

TextStream::~TextStream()
{
    detach();
}

void TextStream::detach()
{
    if (!m_state)
        return;
    std::lock_guard lock(m_state->mutex);
    m_state->readerGone = true;
    m_state->pieces.clear();
}

std::optional<QString> TextStream::next()
{
    if (!m_state)
        return std::nullopt;
    std::unique_lock lock(m_state->mutex);
    if (m_state->pieces.empty() && !m_state->finished) {
        // Set under the mutex that wait() then releases, so a writer adding a piece afterwards is
        // sure to see it and notify.
        m_state->readerWaiting = true;
        m_state->changed.wait(lock, [this] { return !m_state->pieces.empty() || m_state->finished; });
        m_state->readerWaiting = false;
    }
    // Checked after the wait and apart from the finish, so pieces left when the writer finished
    // are still delivered.
    if (m_state->pieces.empty())
        return std::nullopt;
    QString piece = std::move(m_state->pieces.front());
    m_state->pieces.pop_front();
    return piece;
}

// With a pace of 50 ms and the last batch at 0, pieces arriving at 10, 20 and 30 ms come together
// at 50 ms; if the writer finishes at 35 ms, they come then.
std::vector<QString> TextStream::nextBatch(std::chrono::milliseconds pace)
{
    std::vector<QString> batch;
    if (!m_state)
        return batch;
    std::unique_lock lock(m_state->mutex);
    // Within the pace the writer is not asked to wake this reader; only the finish does.
    if (pace.count() > 0 && m_lastBatch && !m_state->finished)
        m_state->changed.wait_until(lock, *m_lastBatch + pace, [this] { return m_state->finished; });
    // The pace has passed without a piece, so from here on the first one must wake the reader.
    if (m_state->pieces.empty() && !m_state->finished) {
        m_state->readerWaiting = true;
        m_state->changed.wait(lock, [this] { return !m_state->pieces.empty() || m_state->finished; });
        m_state->readerWaiting = false;
    }
    batch.reserve(m_state->pieces.size());
    for (QString& piece : m_state->pieces)
        batch.push_back(std::move(piece));
    m_state->pieces.clear();
    lock.unlock();
    // Taken after the waiting, so the next pace counts from this delivery. Only the reading end
    // uses it, so it needs no lock.
    m_lastBatch = std::chrono::steady_clock::now();
    return batch;
}

QString TextStream::readAll()
{
    QString text;
    // Nobody watches the text grow: one wake-up per pace is enough.
    for (std::vector<QString> batch = nextBatch(displayPace); !batch.empty(); batch = nextBatch(displayPace)) {
        for (const QString& piece : batch)
            text += piece;
    }
    return text;
}

bool TextStream::isFinished() const
{
    if (!m_state)
        return true;
    std::lock_guard lock(m_state->mutex);
    return m_state->finished && m_state->pieces.empty();
}

TextStreamWriter& TextStreamWriter::operator=(TextStreamWriter&& other) noexcept
{
    if (this != &other) {
        // Ends the old stream first, or its reader could wait forever.
        finish();
        m_state = std::move(other.m_state);
    }
    return *this;
}

TextStreamWriter::~TextStreamWriter()
{
    finish();
}

void TextStreamWriter::yield(const QString& piece)
{
    if (!m_state)
        return;
    bool wake = false;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->finished || m_state->readerGone)
            return;
        m_state->pieces.push_back(piece);
        // Read in the same locked section as the push: a reader not yet waiting will find the
        // piece before it decides to wait. Notifying after the unlock spares the woken reader from
        // blocking on the mutex.
        wake = m_state->readerWaiting;
    }
    if (wake)
        m_state->changed.notify_all();
}

void TextStreamWriter::finish()
{
    if (!m_state)
        return;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->finished)
            return;
        m_state->finished = true;
    }
    // Sent whether or not readerWaiting is set, because a reader sitting out its pace leaves that
    // flag false.
    m_state->changed.notify_all();
}

} // namespace pellora
