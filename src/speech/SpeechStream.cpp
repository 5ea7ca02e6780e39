#include "speech/SpeechStream.h"

#include <algorithm>
#include <cassert>

namespace pellora {

namespace {

// Read samples are forgotten in batches of at least this many, so the memory the engine writes
// into is reused instead of growing with the length of the text.
constexpr size_t kForgetAtLeast = 1 << 16;

} // namespace

void SpeechStream::setSampleRate(int sampleRate)
{
    {
        std::lock_guard lock(m_mutex);
        m_sampleRate = sampleRate;
    }
    m_changed.notify_all();
}

bool SpeechStream::append(std::span<const float> samples, std::span<const SpokenWord> words)
{
    bool wakeReader = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return false;
        m_samples.insert(m_samples.end(), samples.begin(), samples.end());
        m_words.insert(m_words.end(), words.begin(), words.end());
        wakeReader = m_readerWaitsPast && m_forgotten + (long long)m_samples.size() > *m_readerWaitsPast;
    }
    // Only a reader that waits for these samples is woken: the engine makes them in small
    // pieces, far faster than they are heard, and a wake-up for each would double its work.
    if (wakeReader)
        m_changed.notify_all();
    return true;
}

void SpeechStream::finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_changed.notify_all();
}

bool SpeechStream::isFarAhead() const
{
    std::lock_guard lock(m_mutex);
    return m_sampleRate > 0 && unreadHeld() >= (long long)farAheadSeconds * m_sampleRate;
}

void SpeechStream::whenWanted(std::function<void()> more)
{
    {
        std::lock_guard lock(m_mutex);
        if (!isWantedHeld()) {
            m_whenWanted = std::move(more);
            return;
        }
    }
    more();
}

SpeechStream::Extent SpeechStream::waitPast(long long position)
{
    std::unique_lock lock(m_mutex);
    m_readerWaitsPast = position;
    m_changed.wait(lock, [&] { return hasNewsPast(position); });
    m_readerWaitsPast.reset();
    return extentHeld();
}

SpeechStream::Extent SpeechStream::waitPast(long long position, std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(m_mutex);
    m_readerWaitsPast = position;
    m_changed.wait_until(lock, deadline, [&] { return hasNewsPast(position); });
    m_readerWaitsPast.reset();
    return extentHeld();
}

SpeechStream::Extent SpeechStream::extent() const
{
    std::lock_guard lock(m_mutex);
    return extentHeld();
}

void SpeechStream::read(std::span<float> into)
{
    std::function<void()> more;
    {
        std::lock_guard lock(m_mutex);
        assert(into.size() <= size_t(unreadHeld()));
        const auto from = m_samples.begin() + std::ptrdiff_t(m_readIndex);
        std::copy_n(from, into.size(), into.begin());
        m_readIndex += into.size();
        if (m_readIndex >= kForgetAtLeast && m_readIndex * 2 >= m_samples.size()) {
            m_samples.erase(m_samples.begin(), m_samples.begin() + std::ptrdiff_t(m_readIndex));
            m_forgotten += (long long)m_readIndex;
            m_readIndex = 0;
        }
        if (m_whenWanted && isWantedHeld())
            more = std::exchange(m_whenWanted, {});
    }
    if (more)
        more();
}

void SpeechStream::appendWordsFrom(size_t from, std::vector<SpokenWord>& into) const
{
    std::lock_guard lock(m_mutex);
    if (from < m_words.size())
        into.insert(into.end(), m_words.begin() + std::ptrdiff_t(from), m_words.end());
}

void SpeechStream::cancel()
{
    std::function<void()> more;
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
        more = std::exchange(m_whenWanted, {});
    }
    m_changed.notify_all();
    // An engine waiting to go on hears of it and ends its work.
    if (more)
        more();
}

bool SpeechStream::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

bool SpeechStream::hasNewsPast(long long position) const
{
    return m_finished || m_cancelled || m_forgotten + (long long)m_samples.size() > position;
}

SpeechStream::Extent SpeechStream::extentHeld() const
{
    return {m_sampleRate, m_forgotten + (long long)m_samples.size(), m_finished, m_cancelled};
}

} // namespace pellora
