#pragma once

#include "richtext/document/AttributedText.h"

#include <QObject>

#include <memory>
#include <vector>

class QTextDocument;

namespace pellora {

// A body kept as its paragraphs, each shared and never changed, in a list shared too: a copy
// costs a pointer, and the text is put together by whoever can afford to wait (a worker).
class BodySnapshot {
public:
    using Paragraphs = std::vector<std::shared_ptr<const AttributedText>>;

    BodySnapshot() = default;
    // A body already at hand.
    explicit BodySnapshot(AttributedText whole);
    explicit BodySnapshot(Paragraphs paragraphs)
        : m_paragraphs(std::make_shared<const Paragraphs>(std::move(paragraphs)))
    {
    }
    explicit BodySnapshot(std::shared_ptr<const Paragraphs> paragraphs) : m_paragraphs(std::move(paragraphs)) {}

    // A body of one piece (a body at hand) is assembled without room for runs: it is copied.
    bool isWhole() const { return m_paragraphs && m_paragraphs->size() == 1; }
    // The whole body (any thread; the work grows with the body).
    AttributedText assemble() const;
    // The same with its runs put into `storage`, whose room is used again: a large body's runs
    // take a hundred megabytes, and touching that much fresh memory costs more than the copying.
    AttributedText assemble(std::vector<AttributedText::Run> storage) const;
    // Only its characters (any thread; the work grows with the body).
    QString string() const;

private:
    std::shared_ptr<const Paragraphs> m_paragraphs;
};

// Follows a document's changes and keeps each block's paragraph as it last read it, so that
// reading the body again reads only the paragraphs changed since (typing reads one paragraph,
// not the body). A snapshot shares the list of paragraphs; the list is copied only when it
// changes while a snapshot still holds it, and only the stretch of blocks changed since the last
// read is looked through, so a read after typing costs what was typed, not the body's length. A child of its document: it goes, and moves to another thread, with it. Used
// on the document's thread only.
//
// A document signals its changes only once it has a layout (a view shows it, or its
// documentLayout() was asked for): without one, every snapshot reads the whole body. A document
// read before it had a layout must not change until it has one (a body prepared on a worker is
// read there and then only handed over).
class DocumentParagraphs : public QObject {
    Q_OBJECT
public:
    // The document's, made on first use (every paragraph then still to be read).
    static DocumentParagraphs& of(QTextDocument& document);

    // The body as it stands, reading the paragraphs changed since the last read. A paragraph
    // that cannot be read alone (readParagraphAlone) has the whole body read at once instead.
    BodySnapshot snapshot();
    // Paragraphs read by the last snapshot: what it cost (for tests and measurements).
    qsizetype lastParagraphsRead() const { return m_lastRead; }

private:
    explicit DocumentParagraphs(QTextDocument& document);
    void contentsChanged(int position, int removed, int added);
    void forgetAll();
    // The list, to be changed: copied first when a snapshot still shares it.
    BodySnapshot::Paragraphs& paragraphs();
    void markUnread(qsizetype from, qsizetype to);

    QTextDocument& m_document;
    // One per block, in order; none for a block to be read again.
    std::shared_ptr<BodySnapshot::Paragraphs> m_paragraphs;
    // The blocks from m_unreadFrom up to m_unreadTo hold every one to be read again.
    qsizetype m_unreadFrom = 0;
    qsizetype m_unreadTo = 0;
    qsizetype m_lastRead = 0;
    bool m_layoutMade = false; // the next change announced is a new layout's
};

} // namespace pellora
