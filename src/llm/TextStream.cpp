#include "llm/TextStream.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace pellora {

// Shared by the reading and the writing end, which live on different threads. `mutex` guards every
// other member; `changed` is signalled (with it) whenever a piece arrives or an end goes away.
struct TextStream::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QString> pieces;
    bool finished = false;
    bool readerGone = false;
};

std::pair<TextStream, TextStreamWriter> makeTextStream()
{
    auto state = std::make_shared<TextStream::State>();
    return {TextStream(state), TextStreamWriter(state)};
}

TextStream& TextStream::operator=(TextStream&& other) noexcept
{
    if (this != &other) {
        detach();
        m_state = std::move(other.m_state);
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
    m_state->changed.wait(lock, [this] { return !m_state->pieces.empty() || m_state->finished; });
    if (m_state->pieces.empty())
        return std::nullopt;
    QString piece = std::move(m_state->pieces.front());
    m_state->pieces.pop_front();
    return piece;
}

QString TextStream::readAll()
{
    QString text;
    while (std::optional<QString> piece = next())
        text += *piece;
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
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->finished || m_state->readerGone)
            return;
        m_state->pieces.push_back(piece);
    }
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
    m_state->changed.notify_all();
}

} // namespace pellora
