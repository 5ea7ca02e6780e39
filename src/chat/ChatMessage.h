#pragma once

#include "chat/CitationSource.h"
#include "chat/MessageRole.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace pellora {

// One message of a conversation: a plain value, built with every field given, in this order.
struct ChatMessage {
    QString id;        // a new random UUID, set by its creator; never changes
    MessageRole role;
    QString content;   // an answer's text grows here while it streams in
    // The sources an answer cites, in sourceNumber order. Absent on questions and on answers
    // that cite nothing; an empty list is a different value from an absent one.
    std::optional<QList<CitationSource>> sources;
    QDateTime createdAt;

    // Equal when id, content and sources are equal; role and creation time are not compared,
    // so a message keeps its identity in lists while those are the only differences.
    friend bool operator==(const ChatMessage& a, const ChatMessage& b)
    {
        return a.id == b.id && a.content == b.content && a.sources == b.sources;
    }
};

} // namespace pellora
