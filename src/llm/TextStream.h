#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace pellora {

class TextStreamWriter;

// The reading end of a stream of text pieces. Buffering is unbounded, so the writer never waits
// for the reader. Move-only; when the reader goes away, later pieces are discarded.
class TextStream {
public:
    TextStream(TextStream&&) noexcept = default;
    TextStream& operator=(TextStream&& other) noexcept;
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;
    ~TextStream();

    // Blocks until the next piece arrives; none once the stream is finished and every piece read.
    std::optional<QString> next();
    // Reads to the end and joins every piece.
    QString readAll();
    bool isFinished() const;

    struct State;

private:
    friend std::pair<TextStream, TextStreamWriter> makeTextStream();
    explicit TextStream(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    void detach();

    std::shared_ptr<State> m_state;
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
