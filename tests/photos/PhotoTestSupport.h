#pragma once

#include "photos/TextRecognizer.h"
#include "store/ModelContext.h"
#include "store/Note.h"
#include "store/PhotoAttachment.h"
#include "support/Deadline.h"
#include "support/ImageBytes.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace pellora::test {

// Dark lines of text on a white page, large enough for the recogniser to read exactly.
inline QImage renderTextImage(const QStringList& lines, QSize size = QSize(1400, 400), int pixelSize = 64)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(Qt::black);
    int y = pixelSize + 40;
    for (const QString& line : lines) {
        painter.drawText(60, y, line);
        y += pixelSize * 2;
    }
    painter.end();
    return image;
}

inline TextObservation line(const QString& text, float confidence)
{
    return TextObservation { TextCandidate { text, confidence } };
}

// A recogniser that answers from a script, one output per call (the last one repeats), and can
// hold every call until the test opens its gate: so a test sees a run while it is under way.
class FakeTextRecognizer final : public TextRecognizer {
public:
    explicit FakeTextRecognizer(std::deque<RecognitionOutput> script = {}, bool startClosed = false)
        : m_script(std::move(script))
        , m_open(!startClosed)
    {
    }

    RecognitionOutput recognize(const QImage& image, const RecognitionRequest& request) override
    {
        std::unique_lock lock(m_mutex);
        ++m_calls;
        m_lastRequest = request;
        m_lastImageSize = image.size();
        m_lastImageHasAlpha = image.hasAlphaChannel();
        m_changed.notify_all();
        // A held call also ends when the service asks it to stop (polled: the flag has no signal).
        holdWhile([&] { return !m_open && !(request.stop && request.stop->load()); }, "A recognition",
                  [&] { m_changed.wait_for(lock, std::chrono::milliseconds(5)); });
        if (!m_open)
            return RecognitionOutput { {}, QStringLiteral("stopped") };
        if (m_script.empty())
            return {};
        const std::size_t at = std::min(m_next++, m_script.size() - 1);
        return m_script[at];
    }

    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    // Whether `count` calls have begun within the limit.
    [[nodiscard]] bool waitForCalls(int count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, waitLimit, [&] { return m_calls >= count; });
    }
    int calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    RecognitionRequest lastRequest() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastRequest;
    }
    QSize lastImageSize() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastImageSize;
    }
    bool lastImageHadAlpha() const
    {
        std::lock_guard lock(m_mutex);
        return m_lastImageHasAlpha;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<RecognitionOutput> m_script; // guarded by m_mutex, as is everything below
    std::size_t m_next = 0;
    bool m_open;
    int m_calls = 0;
    RecognitionRequest m_lastRequest;
    QSize m_lastImageSize;
    bool m_lastImageHasAlpha = false;
};

inline RecognitionOutput recognised(std::vector<TextObservation> observations)
{
    return RecognitionOutput { std::move(observations), std::nullopt };
}

inline RecognitionOutput recognitionFailure(const QString& why)
{
    return RecognitionOutput { {}, why };
}

} // namespace pellora::test
