#pragma once

#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pellora {

class TextStreamWriter;

// The reading end of a stream of text pieces. Buffering is unbounded, so the writer never waits
// for the reader. Move-only; when the reader goes away, later pieces are discarded.
//
// The writer wakes the reader only when the reader is waiting for a piece; a reader that takes
// pieces in batches with a pace (nextBatch) is woken at most once per pace while pieces stream,
// since a wake-up costs the writing thread time (on virtual machines, about as much as the
// token it hands over).
class TextStream {
public:
    // A pace that keeps streamed text looking fluid while sparing the writer most wake-ups.
    static constexpr std::chrono::milliseconds displayPace{50};

    TextStream(TextStream&&) noexcept = default;
    TextStream& operator=(TextStream&& other) noexcept;
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;
    ~TextStream();

    // Blocks until the next piece arrives; none once the stream is finished and every piece read.
    std::optional<QString> next();
    // Every piece that has arrived, in order, and at least one: blocks until one arrives. Pieces
    // that arrive within `pace` of the previous batch wait for that pace to pass (or the end), so
    // the writer need not wake this reader for them; the first batch comes as soon as a piece
    // does. Empty once the stream is finished and every piece read.
    std::vector<QString> nextBatch(std::chrono::milliseconds pace = std::chrono::milliseconds{0});
    // Reads to the end and joins every piece.
    QString readAll();
    bool isFinished() const;

    struct State;

private:
    friend std::pair<TextStream, TextStreamWriter> makeTextStream();
    explicit TextStream(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    void detach();

    std::shared_ptr<State> m_state;
    // None until the first batch is taken: there is no earlier batch to pace from.
    std::optional<std::chrono::steady_clock::time_point> m_lastBatch;
};

// The writing end. Finishing twice is harmless; destroying an unfinished writer finishes it, so
// a reader never waits for a writer that no longer exists.
class TextStreamWriter {
public:
    TextStreamWriter(TextStreamWriter&&) noexcept = default;
    TextStreamWriter& operator=(TextStreamWriter&& other) noexcept;
    TextStreamWriter(const TextStreamWriter&) = delete;
    TextStreamWriter& operator=(const TextStreamWriter&) = delete;
    ~TextStreamWriter();

    // Pieces yielded after the finish, or after the reader has gone, are discarded.
    void yield(const QString& piece);
    void finish();

private:
    friend std::pair<TextStream, TextStreamWriter> makeTextStream();
    explicit TextStreamWriter(std::shared_ptr<TextStream::State> state) : m_state(std::move(state)) {}

    std::shared_ptr<TextStream::State> m_state;
};

std::pair<TextStream, TextStreamWriter> makeTextStream();

} // namespace pellora
