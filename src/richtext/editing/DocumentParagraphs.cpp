#include "richtext/editing/DocumentParagraphs.h"

#include "richtext/editing/DocumentBridge.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <atomic>
#include <utility>

namespace pellora {

BodySnapshot::BodySnapshot(AttributedText whole)
    : m_paragraphs(std::make_shared<const Paragraphs>(Paragraphs{std::make_shared<const AttributedText>(std::move(whole))}))
{
}

AttributedText BodySnapshot::assemble() const
{
    return assemble({});
}

AttributedText BodySnapshot::assemble(std::vector<AttributedText::Run> storage) const
{
    static const Paragraphs none;
    const Paragraphs& paragraphs = m_paragraphs ? *m_paragraphs : none;
    if (isWhole())
        return *paragraphs.front();
    qsizetype length = 0;
    std::size_t runCount = 0;
    for (const auto& paragraph : paragraphs) {
        length += paragraph->length();
        runCount += paragraph->runs().size();
    }
    QString text;
    text.reserve(length);
    std::vector<AttributedText::Run> runs = std::move(storage);
    runs.clear();
    runs.reserve(runCount);
    for (const auto& paragraph : paragraphs) {
        const int offset = int(text.size());
        text.append(paragraph->string());
        for (const AttributedText::Run& run : paragraph->runs())
            runs.push_back(AttributedText::Run{run.start + offset, run.length, run.attributes});
    }
    // Equal neighbours across two paragraphs become one run, as a read of the whole body gives.
    return AttributedText::fromRuns(std::move(text), std::move(runs));
}

QString BodySnapshot::string() const
{
    if (!m_paragraphs)
        return QString();
    if (isWhole())
        return m_paragraphs->front()->string();
    qsizetype length = 0;
    for (const auto& paragraph : *m_paragraphs)
        length += paragraph->length();
    QString text;
    text.reserve(length);
    for (const auto& paragraph : *m_paragraphs)
        text.append(paragraph->string());
    return text;
}

DocumentParagraphs& DocumentParagraphs::of(QTextDocument& document)
{
    if (auto* known = document.findChild<DocumentParagraphs*>(QString(), Qt::FindDirectChildrenOnly))
        return *known;
    return *new DocumentParagraphs(document);
}

DocumentParagraphs::DocumentParagraphs(QTextDocument& document) : QObject(&document), m_document(document)
{
    forgetAll();
    // A layout being made announces the whole text as changed, but nothing of it changed.
    connect(&document, &QTextDocument::documentLayoutChanged, this, [this] { m_layoutMade = true; });
    connect(&document, &QTextDocument::contentsChange, this, &DocumentParagraphs::contentsChanged);
}

void DocumentParagraphs::forgetAll()
{
    m_paragraphs = std::make_shared<BodySnapshot::Paragraphs>(std::size_t(m_document.blockCount()), nullptr);
    m_unreadFrom = 0;
    m_unreadTo = qsizetype(m_paragraphs->size());
}

BodySnapshot::Paragraphs& DocumentParagraphs::paragraphs()
{
    if (m_paragraphs.use_count() > 1)
        m_paragraphs = std::make_shared<BodySnapshot::Paragraphs>(*m_paragraphs);
    else
        std::atomic_thread_fence(std::memory_order_acquire); // a worker's reading of it is over
    return *m_paragraphs;
}

void DocumentParagraphs::markUnread(qsizetype from, qsizetype to)
{
    if (m_unreadFrom >= m_unreadTo) {
        m_unreadFrom = from;
        m_unreadTo = to;
        return;
    }
    m_unreadFrom = std::min(m_unreadFrom, from);
    m_unreadTo = std::max(m_unreadTo, to);
}

void DocumentParagraphs::contentsChanged(int position, int removed, int added)
{
    if (std::exchange(m_layoutMade, false) && position == 0 && removed == 0
        && added == m_document.characterCount())
        return;
    // The blocks before the change's first block are as they were; so are those after its last
    // block, whose number moved by the change in the block count. The ones between are read
    // again, and the block before too: the separator that ends it takes the next block's format.
    const int count = m_document.blockCount();
    const QTextBlock first = m_document.findBlock(position);
    const QTextBlock last = m_document.findBlock(std::min(position + added, m_document.characterCount() - 1));
    if (!first.isValid() || !last.isValid()) {
        forgetAll();
        return;
    }
    const qsizetype from = first.blockNumber();
    const qsizetype to = last.blockNumber() + 1; // past the last block changed, now
    const qsizetype oldTo = to - (count - qsizetype(m_paragraphs->size()));
    if (oldTo < from || oldTo > qsizetype(m_paragraphs->size())) {
        forgetAll();
        return;
    }
    BodySnapshot::Paragraphs& kept = paragraphs();
    if (oldTo == to) { // the usual keystroke: no block came or went
        for (qsizetype index = from; index < to; ++index)
            kept[std::size_t(index)].reset();
    } else {
        kept.erase(kept.begin() + from, kept.begin() + oldTo);
        kept.insert(kept.begin() + from, std::size_t(to - from), nullptr);
        // Unread blocks after the change moved with it; those in it are now its new blocks.
        if (m_unreadFrom < m_unreadTo) {
            if (m_unreadFrom >= oldTo)
                m_unreadFrom += to - oldTo;
            else
                m_unreadFrom = std::min(m_unreadFrom, from);
            if (m_unreadTo > oldTo)
                m_unreadTo += to - oldTo;
            else
                m_unreadTo = std::max(std::min(m_unreadTo, from), m_unreadFrom);
        }
    }
    if (from > 0)
        kept[std::size_t(from - 1)].reset();
    markUnread(std::max<qsizetype>(from - 1, 0), to);
}

BodySnapshot DocumentParagraphs::snapshot()
{
    m_lastRead = 0;
    // A document without a layout does not signal its changes: nothing read before is trusted.
    if (m_document.findChild<QAbstractTextDocumentLayout*>(QString(), Qt::FindDirectChildrenOnly) == nullptr)
        forgetAll();
    if (qsizetype(m_paragraphs->size()) != m_document.blockCount())
        forgetAll(); // never expected: the changes were followed wrongly, so nothing is trusted
    if (m_unreadFrom < m_unreadTo) {
        BodySnapshot::Paragraphs& kept = paragraphs();
        QTextBlock block;
        FormatAttributes byFormat;
        for (qsizetype index = m_unreadFrom; index < m_unreadTo; ++index) {
            if (kept[std::size_t(index)] != nullptr)
                continue;
            if (!block.isValid() || block.blockNumber() != int(index))
                block = m_document.findBlockByNumber(int(index));
            std::optional<AttributedText> paragraph = readParagraphAlone(block, &byFormat);
            if (!paragraph) {
                forgetAll();
                m_lastRead = m_document.blockCount();
                return BodySnapshot(readBody(m_document));
            }
            kept[std::size_t(index)] = std::make_shared<const AttributedText>(std::move(*paragraph));
            ++m_lastRead;
            block = block.next();
        }
        m_unreadFrom = m_unreadTo = 0;
    }
    return BodySnapshot(std::shared_ptr<const BodySnapshot::Paragraphs>(m_paragraphs));
}

} // namespace pellora
