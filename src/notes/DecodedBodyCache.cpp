#include "notes/DecodedBodyCache.h"

#include "richtext/BodyFontSize.h"
#include "store/body/NoteBody.h"

#include <QMutexLocker>

#include <utility>

namespace pellora {

DecodedBodyCache& DecodedBodyCache::shared()
{
    static DecodedBodyCache cache;
    return cache;
}

std::optional<AttributedText> DecodedBodyCache::find(const QByteArray& stored, double textSize) const
{
    QMutexLocker lock(&m_mutex);
    if (!m_body || textSize != m_textSize || stored.size() != m_stored.size())
        return std::nullopt;
    // The note keeps the bytes it read, so a note opened again usually hands over the very same
    // bytes; other bytes are compared (a few milliseconds for a large body, on a worker).
    if (stored.constData() != m_stored.constData() && stored != m_stored)
        return std::nullopt;
    return m_body;
}

void DecodedBodyCache::keep(const QByteArray& stored, double textSize, const AttributedText& body)
{
    if (body.memoryBytes() > m_maximumBytes) {
        clear();
        return;
    }
    std::optional<AttributedText> replaced;
    QByteArray replacedBytes;
    {
        QMutexLocker lock(&m_mutex);
        replaced = std::exchange(m_body, body);
        replacedBytes = std::exchange(m_stored, stored);
        m_textSize = textSize;
    }
    // What it held is freed here, outside the lock.
}

void DecodedBodyCache::clear()
{
    std::optional<AttributedText> dropped;
    QByteArray droppedBytes;
    QMutexLocker lock(&m_mutex);
    dropped = std::exchange(m_body, std::nullopt);
    droppedBytes = std::exchange(m_stored, QByteArray());
    lock.unlock();
}

std::optional<AttributedText> decodeLargeBody(const QByteArray& stored, double textSize)
{
    DecodedBodyCache& cache = DecodedBodyCache::shared();
    if (std::optional<AttributedText> kept = cache.find(stored, textSize))
        return kept;
    std::optional<AttributedText> body = attributedText(stored);
    if (!body)
        return std::nullopt;
    rescaleFontsToBodySize(*body, textSize);
    cache.keep(stored, textSize, *body);
    return body;
}

} // namespace pellora
